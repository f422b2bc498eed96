// The few places where the link layer touches the user interface: error
// and information boxes, the busy pointer, the transfer progress bar and
// the port window's controls. The shell does them on its UI objects
// (shell/link_ui.cpp); the link layer itself knows neither.
#pragma once

#include <string>

#include "link/port_select.h"

// An ErrorBox titled "Error!" with one OK button; returns when it is closed.
void ShowLinkError(const std::string& text);
// An InfoBox, or an ErrorBox with its own title, with one OK button;
// returns when it is closed.
void ShowLinkInfo(const std::string& title, const std::string& text);
void ShowLinkFailure(const std::string& title, const std::string& text);
// The busy mouse pointer while a link command works without a window.
void SetLinkBusy(bool busy);

// TransferProgress: set the value (0..100), and redraw the screen.
void SetTransferProgress(int value);
void RefreshLinkScreen();
// The line under the bar of TransferWindow ("" clears it), and the screen
// redrawn.
void ShowLinkNotice(const std::string& text);

// The port radio button of this cable kind and number (1..4).
void SelectPortRadio(CableKind kind, int n);
void EnablePortRadio(CableKind kind, int n, bool enable = true);

void SetPortAddressLabel(const std::string& text);
