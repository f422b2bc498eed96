// The few places where the capture commands touch the user interface: the
// caption and value of TransferProgress, the busy pointer, the message
// boxes, the file questions, the LCD menu's items and the screen given up
// to a picture. The commands reach the program's UI objects only through
// these verbs, which the shell does (shell/capture_ui.cpp).
#pragma once

#include <string>

// TransferProgress: a new caption and value, then the screen redrawn.
void SetCaptureStatus(const std::string& caption, int value);

// The mouse pointer's busy shape while packets move or a file is written.
void SetCaptureBusy(bool busy);

// An ErrorBox titled "Error!" with one OK button; returns when it is closed.
void ShowCaptureError(const std::string& text);

// The LCD menu's items that need a capture become available.
void EnableCaptureItems();

// The program's screen given up while a picture fills the display in the
// graphics mode, and taken back, drawn again, once the picture is done.
void SuspendCaptureScreen();
void ResumeCaptureScreen();

// The "Save As" dialog for a picture with this mask; the chosen path, ""
// when cancelled. A typedPath opens it in that file's folder with its name
// typed.
std::string AskCaptureSaveName(const std::string& mask, const std::string& typedPath);
// Whether a file of that name is there to be overwritten.
bool CaptureFileExists(const std::string& name);
// "File already exists!\nOverwrite?" with two buttons: true unless the
// user chose the second.
bool AskOverwriteCapture();
