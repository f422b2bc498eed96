#include "link/link_ui.h"

// Filled in over the UI kit and the program's global UI objects once they
// exist; until then the link layer runs without showing anything.
void ShowLinkError(const std::string&) {}
void SetTransferProgress(int) {}
void RefreshLinkScreen() {}
void SelectPortRadio(CableKind, int) {}
void EnablePortRadio(CableKind, int) {}
void SetPortAddressLabel(const std::string&) {}
