#include "shell/commands.h"

#include "link/cable.h"
#include "shell/ui_objects.h"

void RunTransferFrame(void (*command)()) {
  openWindow(TransferWindow);
  // The command runs inside this handler, so the event loop would not draw
  // the window before the command is over.
  refreshScreen();
  command();
  closeWindow(TransferWindow);
}

void ShowAbout() {
  messageBox("About",
             "Tessaro\n"
             "Written by the Tessaro developers\n"
             "Copyright (c) the Tessaro developers\n"
             "ver 1.2",
             InfoBox, ButtonsOk);
}

void ExitCommand() { quitEventLoop(); }

void OpenPortWindow() { openWindow(PortWindow); }

void ClosePortWindow() {
  CheckLinkPort();
  ResetLine();
  closeWindow(PortWindow);
}

void OpenHelpWindow() { openWindow(HelpWindow); }
