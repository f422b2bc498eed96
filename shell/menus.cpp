/*
 * Turns item numbers from the menus into calls of the commands. Most go through the MenuCommands
 * table, so replacing an entry redirects the menu item and also a button that shares it. The big
 * buttons call the menu handlers with a fixed item number.
 */
#include "shell/menus.h"

#include <string>

#include "capture/capture.h"
#include "capture/export.h"
#include "capture/live_lcd.h"
#include "capture/viewer.h"
#include "link/cable_test.h"
#include "shell/commands.h"
#include "shell/link_settings_window.h"
#include "shell/options.h"
#include "transfer/receive.h"
#include "transfer/send.h"

// Filled by position, so the order must match the struct's fields. Most entries share one
// signature, and two swapped ones would still compile.
MenuCommandTable MenuCommands = {
    ReceiveVariables, SendVariables,  CaptureLcd, ViewCapture, SaveCaptureBmp,     SaveCapturePcx,
    SaveCapturePng,   LiveLcd,        TestCable,  DetectCablePort, OptionsMenuHandler,
};

void FileMenuHandler(int item) {
  // Separators take a number too: Exit is 4 because the line above it is 3. Numbers without a case
  // do nothing.
  switch (item) {
    case 1: RunTransferFrame(MenuCommands.receiveVariables); break;
    case 2: RunTransferFrame(MenuCommands.sendVariables); break;
    case 4: ExitCommand(); break;
  }
}

void LcdMenuHandler(int item) {
  switch (item) {
    case 1: RunTransferFrame(MenuCommands.captureLcd); break;
    case 2: MenuCommands.viewCapture(); break;
    case 4: MenuCommands.saveCaptureBmp(); break;
    case 5: MenuCommands.saveCapturePcx(); break;
    case 6: MenuCommands.saveCapturePng(); break;
    // Not framed: the live view owns the screen, and no "Transfer Status"
    // window may flash between its frames.
    case 7: MenuCommands.liveLcd(); break;
  }
}

void LinkMenuHandler(int item) {
  switch (item) {
    case 1: MenuCommands.testCable(); break;
    case 2: MenuCommands.detectCablePort(); break;
    case 4: OpenPortWindow(); break;
    case 5: OpenLinkSettings(); break;
  }
}

void HelpMenuHandler(int item) {
  switch (item) {
    case 1: OpenHelpWindow(); break;
    case 3: ShowAbout(); break;
  }
}

void OptionsItemChosen(int item) { MenuCommands.optionsMenu(item); }

// These numbers follow the menu tables, so moving an item there means changing them here.
void ReceiveButtonPressed() { FileMenuHandler(1); }
void SendButtonPressed() { FileMenuHandler(2); }
void GetLcdButtonPressed() { LcdMenuHandler(1); }
