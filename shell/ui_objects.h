// Every window, control and menu of the program. Each exists once, with
// static lifetime: all are built before main runs, in one fixed order, and
// destroyed after it returns in exactly the reverse order. The shell
// (shell/), the top layer, alone reaches them: the layers below ask for the
// screen through their own link_ui.h, transfer_ui.h and capture_ui.h, which
// the shell does on these objects.
#pragma once

#include "shell/help_window.h"
#include "ui/kit.h"

extern UiApplication Application;

extern UiWindow MainWindow;      // "Tessaro v1.2"
extern UiWindow PortWindow;      // "Set Link Port"
extern UiWindow TransferWindow;  // "Transfer Status"
extern ShellHelpWindow HelpWindow;  // "Tessaro Help"

// MainWindow: the three big buttons with their descriptions, and "E~xit".
extern UiPushButton ExitButton;
extern UiPushButton ReceiveButton;
extern UiStaticText ReceiveText;
extern UiPushButton SendButton;
extern UiStaticText SendText;
extern UiPushButton GetLcdButton;
extern UiStaticText GetLcdText;

// TransferWindow: the progress bar of the running transfer and the hint;
// under the bar, over the hint, the notice of a calculator gone silent
// (two rows: the window is narrower than the line).
extern UiProgressBar TransferProgress;
extern UiStaticText TransferHint;
extern UiNoticeText TransferNotice;

// PortWindow: the eight port choices (index 0 is LPT1 / COM1), the address
// of the chosen port and "~Close".
extern UiPushButton PortCloseButton;
extern UiGroupBox PortRadioGroup;
extern UiRadioButton PortLptRadio[4];
extern UiRadioButton PortComRadio[4];
extern UiStaticText PortAddressLabel;

// LinkSettingsWindow, "Link Settings": the eight slots with their devices,
// the devices found on this PC, the device line, the kind of cable on a
// serial device, the byte pause, three rows about where the settings come
// from and where Save writes, and the buttons.
extern UiWindow LinkSettingsWindow;
extern UiListBox SettingsSlotList;
extern UiListBox SettingsFoundList;
extern UiStaticText SettingsDeviceLabel;
extern UiInputLine SettingsDeviceLine;
extern UiGroupBox SettingsCableGroup;
extern UiRadioButton SettingsBitCableRadio;
extern UiRadioButton SettingsGrayLinkRadio;
extern UiGroupBox SettingsPauseGroup;
extern UiRadioButton SettingsPauseOnRadio;
extern UiRadioButton SettingsPauseOffRadio;
extern UiNoticeText SettingsInfo;
extern UiPushButton SettingsOkButton;
extern UiPushButton SettingsSaveButton;
extern UiPushButton SettingsUseButton;
extern UiPushButton SettingsCancelButton;

// The menu bar of MainWindow and its five menus.
extern UiMenuBar MenuBar;
extern UiMenu FileMenu;
extern UiMenu LcdMenu;
extern UiMenu LinkMenu;
extern UiMenu OptionsMenu;
extern UiMenu HelpMenu;

// The status line of MainWindow: the title, 27 spaces and the credit (at
// most 37 characters, so that the text fills the line's 76 cells).
inline constexpr char MainStatusCredit[] = "Copyright (c) the Tessaro developers";
inline constexpr char MainStatusText[] =
    "Tessaro v1.2                           Copyright (c) the Tessaro developers";
static_assert(sizeof MainStatusCredit - 1 <= 37);
static_assert(sizeof MainStatusText - 1 == 12 + 27 + sizeof MainStatusCredit - 1);
