// All UI objects live in this one file: C++ builds objects with static
// lifetime of one translation unit in the order they are defined here and
// destroys them in the reverse order, which is the order the program needs.
#include "shell/ui_objects.h"

#include "shell/menus.h"

UiApplication Application(0);  // language 0: the kit's English words

// The windows: colour, column, row, width, height, title, status line,
// modal, movable.
UiWindow MainWindow(9, 2, 2, 77, 22, "Tessaro v1.2", true, false, true);
UiWindow PortWindow(9, 25, 7, 35, 15, "Set Link Port", false, false, true);
UiWindow TransferWindow(9, 23, 7, 38, 7, "Transfer Status", false, false, true);
ShellHelpWindow HelpWindow(2, 2, 1, 76, 24, "Tessaro Help");

// The controls, each placed within its window (or group box).
UiPushButton PortCloseButton(PortWindow, 12, 12, 9, "~Close", ButtonDefault);
UiPushButton ExitButton(MainWindow, 37, 17, 6, "E~xit", ButtonCancel);
UiPushButton ReceiveButton(MainWindow, 13, 6, 10, "~Recieve");
UiStaticText ReceiveText(MainWindow, 27, 6, "[c0]Recieve a file from the calculator.");
UiPushButton SendButton(MainWindow, 13, 10, 10, "~Send");
UiStaticText SendText(MainWindow, 27, 10, "[c0]Send a file to the calculator.");
UiPushButton GetLcdButton(MainWindow, 13, 14, 10, "~Get LCD");
UiStaticText GetLcdText(MainWindow, 27, 14, "[c0]Capture the LCD display from the calculator.");
UiProgressBar TransferProgress(TransferWindow, 2, 2, 34, "Transfer status", 100);
UiMenuBar MenuBar(MainWindow);
UiGroupBox PortRadioGroup(PortWindow, 7, 3, 21, 6, "   ~Set Link Port");
// All start disabled; port discovery enables those whose port exists.
UiRadioButton PortLptRadio[4] = {
    {PortRadioGroup, 2, 1, 7, "LPT~1", true, false},
    {PortRadioGroup, 2, 2, 7, "LPT~2", false, false},
    {PortRadioGroup, 2, 3, 7, "LPT~3", false, false},
    {PortRadioGroup, 2, 4, 7, "LPT~4", false, false},
};
UiRadioButton PortComRadio[4] = {
    {PortRadioGroup, 12, 1, 7, "~COM1", true, false},
    {PortRadioGroup, 12, 2, 7, "C~OM2", false, false},
    {PortRadioGroup, 12, 3, 7, "CO~M3", false, false},
    {PortRadioGroup, 12, 4, 7, "COM4", false, false},
};
// Five blanks after "0x" keep room for up to five hex digits.
UiStaticText PortAddressLabel(PortWindow, 8, 10, "Port address: 0x     ");
UiStaticText TransferHint(TransferWindow, 5, 5, "Press any key to cancel...");
// A helper of TransferWindow's, not one of the program's listed objects:
// the kit builds it without an entry in the life log.
UiNoticeText TransferNotice(TransferWindow, 2, 4, 34, 2);
UiMenu FileMenu(MenuBar, "~File", FileMenuItems);
UiMenu LcdMenu(MenuBar, "LC~D", LcdMenuItems);
UiMenu LinkMenu(MenuBar, "~Link", LinkMenuItems);
UiMenu OptionsMenu(MenuBar, "~Options", OptionsMenuItems);
UiMenu HelpMenu(MenuBar, "~Help", HelpMenuItems);

// The Link Settings dialog, built after everything above. Its lists and
// texts are filled each time it opens.
UiWindow LinkSettingsWindow(0x70, 3, 2, 76, 22, "Link Settings", false, true, true);
UiListBox SettingsSlotList(LinkSettingsWindow, 2, 2, 39, 10, "~Slots");
UiListBox SettingsFoundList(LinkSettingsWindow, 42, 2, 32, 10, "~Found on this PC");
UiStaticText SettingsDeviceLabel(LinkSettingsWindow, 2, 12, "[c4]D[c0]evice:");
UiInputLine SettingsDeviceLine(LinkSettingsWindow, 11, 12, 63);
UiGroupBox SettingsCableGroup(LinkSettingsWindow, 2, 13, 39, 3, " Cable on a serial device ");
UiRadioButton SettingsBitCableRadio(SettingsCableGroup, 2, 1, 15, "~Bit cable", true);
UiRadioButton SettingsGrayLinkRadio(SettingsCableGroup, 20, 1, 14, "~GrayLink");
UiGroupBox SettingsPauseGroup(LinkSettingsWindow, 42, 13, 32, 3, " Pause after each data byte ");
UiRadioButton SettingsPauseOnRadio(SettingsPauseGroup, 2, 1, 13, "~1 ms", true);
UiRadioButton SettingsPauseOffRadio(SettingsPauseGroup, 17, 1, 12, "~None");
UiNoticeText SettingsInfo(LinkSettingsWindow, 2, 16, 72, 3);
UiPushButton SettingsOkButton(LinkSettingsWindow, 4, 19, 10, "~OK", ButtonDefault);
UiPushButton SettingsSaveButton(LinkSettingsWindow, 18, 19, 10, "Sa~ve");
UiPushButton SettingsUseButton(LinkSettingsWindow, 32, 19, 20, "~Use for the link");
UiPushButton SettingsCancelButton(LinkSettingsWindow, 56, 19, 10, "~Cancel", ButtonCancel);
