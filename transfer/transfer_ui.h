// The few places where the transfer commands touch the user interface: the
// caption and value of TransferProgress, the busy pointer, the file
// dialogs and the message boxes. The commands reach the program's UI
// objects only through these verbs, which the shell does
// (shell/transfer_ui.cpp), so that they run unchanged on the headless
// screen and on any other face of the UI kit.
#pragma once

#include <string>

// The caption TransferProgress shows between transfers.
inline constexpr char IdleTransferCaption[] = "Transfer status";

// TransferProgress: a new caption (the value stays); a caption and a value.
void SetTransferCaption(const std::string& caption);
void SetTransferStatus(const std::string& caption, int value);
// Back to "Transfer status" with the value 0.
void ResetTransferStatus();
void RefreshTransferScreen();

// The mouse pointer's busy shape while packets move or a file is written.
void SetTransferBusy(bool busy);

// An ErrorBox titled "Error!" with one OK button; returns when it is closed.
void ShowTransferError(const std::string& text);
// An InfoBox titled "Send" with one OK button: how a send ended when the
// calculator did not take everything.
void ShowTransferNote(const std::string& text);

// The "Send" dialog for any variable file ("*.85*") with the buttons
// "~Send" and "~Cancel"; the chosen path, "" when cancelled.
std::string AskSendName();
// The "Save As" dialog with this mask and the buttons "~Save" and
// "~Cancel"; the chosen path, "" when cancelled. A typedPath opens it in
// that file's folder with its name typed. What was received exists nowhere
// else, so Cancel or Esc asks "Discard what was received?" first, and a
// Cancel to that question goes back to the dialog as it was.
std::string AskSaveName(const std::string& mask, const std::string& typedPath);
// Whether a file of that name is there to be overwritten.
bool TransferFileExists(const std::string& name);
// "File already exists!\nOverwrite?" with two buttons: true unless the
// user chose the second.
bool AskOverwrite();
