#include "shell/startup.h"

#include "link/cable.h"
#include "link/packet.h"
#include "link/port_select.h"
#include "platform/link_settings.h"
#include "platform/machine.h"
#include "shell/commands.h"
#include "shell/link_settings_window.h"
#include "shell/menus.h"
#include "shell/ui_objects.h"

static void AttachHandlers() {
  MainWindow.setCloseHandler(ExitCommand);
  PortWindow.setCloseHandler(ClosePortWindow);

  FileMenu.setItemHandler(FileMenuHandler);
  LcdMenu.setItemHandler(LcdMenuHandler);
  LinkMenu.setItemHandler(LinkMenuHandler);
  HelpMenu.setItemHandler(HelpMenuHandler);
  OptionsMenu.setItemHandler(OptionsItemChosen);
  // A terminal that cannot grow to 28 or 50 rows would otherwise leave no
  // way back from those text modes: the 25-row items' keys still act, and
  // F10 opens the menus, which show over the notice.
  setNoticeWayOut({Key::AltDigit(1), Key::AltDigit(2), Key::F10},
                  "Alt+1 or Alt+2 goes back to 80x25, F10 opens the menus.");

  for (int n = 1; n <= 4; ++n) PortLptRadio[n - 1].setSelectHandler([n] { SelectParallelPort(n); });
  for (int n = 1; n <= 4; ++n) PortComRadio[n - 1].setSelectHandler([n] { SelectSerialPort(n); });

  PortCloseButton.setPressHandler(ClosePortWindow);
  ExitButton.setPressHandler(ExitCommand);
  ReceiveButton.setPressHandler(ReceiveButtonPressed);
  SendButton.setPressHandler(SendButtonPressed);
  GetLcdButton.setPressHandler(GetLcdButtonPressed);
  AttachLinkSettingsHandlers();
}

void StartLinkPort() {
  DiscoverParallelPorts();
  DiscoverSerialPorts();
  if (!CurrentLinkSettings.port.empty()) ChoosePortByName(CurrentLinkSettings.port);
  SetDataBytePause(CurrentLinkSettings.pause ? 1 : 0);
  if (LinkPort.lptCount != 0 || LinkPort.comCount != 0) {
    CheckLinkPort();
    ResetLine();
  } else {
    messageBox("Error!", "No LPT or COM ports present!", ErrorBox, ButtonsOk);
  }
  setText(PortAddressLabel, PortAddressText(ChosenPortBase()));
}

void StartProgram() {
  AttachHandlers();
  setHelpFile(HelpWindow, "tessaro.hlp");
  setStatusText(MainWindow, MainStatusText);
  openWindow(MainWindow);
  // Each line of the file that could not be used has its default meanwhile.
  if (!CurrentLinkSettings.problems.empty()) {
    std::string text;
    for (const std::string& problem : CurrentLinkSettings.problems) text += problem + "\n";
    messageBox("Error!", text, ErrorBox, ButtonsOk);
  }
  StartLinkPort();
  // Row and column 255 lie outside every text mode: no blinking cursor.
  SetTextCursor(255, 255);
}
