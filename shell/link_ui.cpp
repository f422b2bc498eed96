/*
 * Carries the link code's messages, progress and port choices to the shell's controls, so that
 * callers pass plain values and need no control objects. The functions keep no state of their own.
 */
#include "link/link_ui.h"

#include "shell/ui_objects.h"
#include "ui/kit.h"

void ShowLinkError(const std::string& text) { messageBox("Error!", text, ErrorBox, ButtonsOk); }
void ShowLinkInfo(const std::string& title, const std::string& text) {
  messageBox(title, text, InfoBox, ButtonsOk);
}
void ShowLinkFailure(const std::string& title, const std::string& text) {
  messageBox(title, text, ErrorBox, ButtonsOk);
}
void SetLinkBusy(bool busy) { setBusyPointer(busy ? 1 : 0); }

void SetTransferProgress(int value) { setProgress(TransferProgress, value); }
void RefreshLinkScreen() { refreshScreen(); }
void ShowLinkNotice(const std::string& text) {
  TransferNotice.show(text);
  refreshScreen();
}

namespace {
// Ports count from 1 and the arrays from 0, so port 4 is element 3. Other numbers give null, which
// both callers turn into doing nothing; a kind other than Serial means an LPT button.
UiRadioButton* PortRadio(CableKind kind, int n) {
  if (n < 1 || n > 4) return nullptr;
  return kind == CableKind::Serial ? &PortComRadio[n - 1] : &PortLptRadio[n - 1];
}
}  // namespace

void SelectPortRadio(CableKind kind, int n) {
  if (UiRadioButton* radio = PortRadio(kind, n)) selectRadio(*radio);
}

void EnablePortRadio(CableKind kind, int n, bool enable) {
  if (UiRadioButton* radio = PortRadio(kind, n)) enableControl(*radio, enable);
}

void SetPortAddressLabel(const std::string& text) { setText(PortAddressLabel, text); }
