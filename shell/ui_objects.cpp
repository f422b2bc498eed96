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
