/*
 * Carries out the transfer layer's screen requests on the shell's objects: progress goes to the
 * one shared TransferProgress bar, while messages and questions open kit dialogs whose answers
 * return to the caller.
 */
#include "transfer/transfer_ui.h"

#include "shell/ui_objects.h"
#include "ti85_vars/var_types.h"
#include "ui/kit.h"

// Leaves the bar's value as it stands; SetTransferStatus replaces caption and value together.
void SetTransferCaption(const std::string& caption) { setText(TransferProgress, caption); }

void SetTransferStatus(const std::string& caption, int value) {
  setText(TransferProgress, caption);
  setProgress(TransferProgress, value);
}

void ResetTransferStatus() { SetTransferStatus(IdleTransferCaption, 0); }

void RefreshTransferScreen() { refreshScreen(); }

void SetTransferBusy(bool busy) { setBusyPointer(busy ? 1 : 0); }

void ShowTransferError(const std::string& text) { messageBox("Error!", text, ErrorBox, ButtonsOk, NoSound); }

void ShowTransferNote(const std::string& text) { messageBox("Send", text, InfoBox, ButtonsOk, NoSound); }

std::string AskSendName() { return fileDialog("Send", std::string(SendMask), "~Send", "~Cancel"); }

namespace {

// Handed to the Save As dialog as a callback; every answer except BoxCancel counts as consent to
// discard.
bool AskDiscardReceived() {
  return messageBox("Not saved", "Discard what was received?", ErrorBox, ButtonsOkCancelKeep, NoSound) != BoxCancel;
}

}  // namespace

std::string AskSaveName(const std::string& mask, const std::string& typedPath) {
  return fileDialog("Save As", mask, "~Save", "~Cancel", typedPath, AskDiscardReceived);
}

bool TransferFileExists(const std::string& name) { return fileExists(name); }

// Only BoxCancel refuses; any other result of the box counts as permission to overwrite.
bool AskOverwrite() {
  return messageBox("File already exists", "File already exists!\nOverwrite?", ErrorBox, ButtonsOkCancel, NoSound) !=
         BoxCancel;
}
