// The few places where the link layer touches the user interface: error
// boxes, the transfer progress bar and the port window's controls.
#pragma once

#include <string>

#include "link/port_select.h"

// An ErrorBox titled "Error!" with one OK button; returns when it is closed.
void ShowLinkError(const std::string& text);

// TransferProgress: set the value (0..100), and redraw the screen.
void SetTransferProgress(int value);
void RefreshLinkScreen();

// The port radio button of this cable kind and number (1..4).
void SelectPortRadio(CableKind kind, int n);
void EnablePortRadio(CableKind kind, int n);

void SetPortAddressLabel(const std::string& text);
