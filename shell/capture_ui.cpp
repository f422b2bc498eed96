/*
 * Passes the capture code's requests for status, dialogs, menu changes and display control on to
 * the UI kit, keeping no state here.
 */
#include "capture/capture_ui.h"

#include "shell/ui_objects.h"
#include "ui/kit.h"

void SetCaptureStatus(const std::string& caption, int value) {
  setText(TransferProgress, caption);
  setProgress(TransferProgress, value);
  // Drawn here because a command running inside an event handler holds up the event loop, which
  // would otherwise draw the change only afterwards.
  refreshScreen();
}

void SetCaptureBusy(bool busy) { setBusyPointer(busy ? 1 : 0); }

void ShowCaptureError(const std::string& text) { messageBox("Error!", text, ErrorBox, ButtonsOk); }

// "~View LCD Capture" and the "Save LCD Capture to" items, in menu order.
void EnableCaptureItems() {
  for (int item : {2, 4, 5, 6}) clearItemFlags(LcdMenu, item, ItemDisabled);
}

void SuspendCaptureScreen() { suspendDisplay(); }
void ResumeCaptureScreen() { resumeDisplay(); }

std::string AskCaptureSaveName(const std::string& mask, const std::string& typedPath) {
  return fileDialog("Save As", mask, "~Save", "", typedPath);
}

bool CaptureFileExists(const std::string& name) { return fileExists(name); }

// Only BoxCancel refuses; any other result of the box counts as consent.
bool AskOverwriteCapture() {
  return messageBox("File already exists", "File already exists!\nOverwrite?", ErrorBox, ButtonsOkCancel) !=
         BoxCancel;
}
