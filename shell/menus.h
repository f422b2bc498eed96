// The five menus of MainWindow as constant tables, and the handlers that
// dispatch menu items, buttons and shortcut keys to the commands.
#pragma once

#include <string>

#include "platform/keys.h"
#include "ui/kit.h"

// The text of a separator row: the PC's horizontal line character alone.
inline constexpr char MenuSeparator[] = "\xC4";

// Item numbers count from 1 in table order, separators included.
inline constexpr MenuItemSpec FileMenuItems[] = {
    {"~Recieve", 0, Key::Alt('r'), "Recieve a file from the calculator"},
    {"~Send", 0, Key::Alt('s'), "Send a file to the calculator"},
    {MenuSeparator, 0, 0, ""},
    {"E~xit", 0, Key::Alt('x'), "Exit Tessaro"},
    {nullptr, 0, 0, nullptr},
};

inline constexpr MenuItemSpec LcdMenuItems[] = {
    {"~Get LCD Capture", 0, Key::Ctrl('L'), "Captures the LCD display from the calculator"},
    {"~View LCD Capture", ItemDisabled, Key::Ctrl('V'), "Displays a previous capture"},
    {MenuSeparator, 0, 0, ""},
    {"Save LCD Capture to .~BMP", ItemDisabled, Key::Ctrl('B'),
     "Saves the LCD capture as a .BMP file"},
    {"Save LCD Capture to .~PCX", ItemDisabled, Key::Ctrl('X'),
     "Saves the LCD capture as a .PCX file"},
    {"Save LCD Capture to .P~NG", ItemDisabled, Key::Ctrl('N'),
     "Saves the LCD capture as a .PNG file"},
    {"L~ive LCD", 0, Key::Ctrl('W'), "Shows the LCD display live until a key is pressed"},
    {nullptr, 0, 0, nullptr},
};

inline constexpr MenuItemSpec LinkMenuItems[] = {
    {"~Test Parallel Link Cable", 0, Key::Ctrl('T'),
     "Tests the link cable to make sure it is working properly"},
    {"~Autodetect Link Cable Port", 0, Key::Ctrl('A'),
     "Attempts to autodetect the LPT port the link cable is hooked up to"},
    {MenuSeparator, 0, 0, ""},
    {"Set Link Cable ~Port", 0, Key::Ctrl('P'), "Sets the link LPT or COM port"},
    {"Link Cable ~Settings", 0, Key::Ctrl('K'), "Sets the cable and device of each port and the byte pause"},
    {nullptr, 0, 0, nullptr},
};

inline constexpr MenuItemSpec OptionsMenuItems[] = {
    {"Dos ~box under windows", ItemToggles, Key::Ctrl('U'),
     "Configure Tessaro to be ran in a DOS box under Windows"},
    {"~Full screen", ItemChecked | ItemToggles, Key::Ctrl('F'),
     "Configure Tessaro to be ran full screen"},
    {MenuSeparator, 0, 0, ""},
    {"~Graphical mouse pointer", ItemChecked | ItemToggles, Key::Ctrl('G'),
     "Select this to have a graphical mouse pointer drawn"},
    {"~Textual mouse pointer", ItemToggles, Key::Ctrl('E'),
     "Select this to have a textual mouse pointer drawn"},
    {MenuSeparator, 0, 0, ""},
    {"~Standard font", ItemToggles, Key::Ctrl('S'), "Select this to use the standard font"},
    {"G~raphical font", ItemChecked | ItemToggles, Key::Ctrl('J'),
     "Select this to use the graphical font"},
    {MenuSeparator, 0, 0, ""},
    {"Text mode 80x25, 8 pixels per character", 0, Key::AltDigit(1),
     "Sets the text mode to 80x25 with a 8-pixel-wide font"},
    {"Text mode 80x25, 9 pixels per character", ItemChecked, Key::AltDigit(2),
     "Sets the text mode to 80x25 with a 9-pixel-wide font"},
    {"Text mode 80x28, 8 pixels per character", 0, Key::AltDigit(3),
     "Sets the text mode to 80x28 with a 8-pixel-wide font"},
    {"Text mode 80x28, 9 pixels per character", 0, Key::AltDigit(4),
     "Sets the text mode to 80x28 with a 9-pixel-wide font"},
    {"Text mode 80x50, 8 pixels per character", 0, Key::AltDigit(5),
     "Sets the text mode to 80x50 with a 8-pixel-wide font"},
    {"Text mode 80x50, 9 pixels per character", 0, Key::AltDigit(6),
     "Sets the text mode to 80x50 with a 9-pixel-wide font"},
    {nullptr, 0, 0, nullptr},
};

inline constexpr MenuItemSpec HelpMenuItems[] = {
    {"~Help", 0, Key::F1, "Help"},
    {MenuSeparator, 0, 0, ""},
    {"~About", 0, Key::Alt('a'), "About Tessaro"},
    {nullptr, 0, 0, nullptr},
};

// The commands of other modules that the menus run, reached through this
// table so that tests can watch the dispatch. It holds the real routines.
struct MenuCommandTable {
  void (*receiveVariables)();
  void (*sendVariables)();
  void (*captureLcd)();
  void (*viewCapture)();
  void (*saveCaptureBmp)();
  void (*saveCapturePcx)();
  void (*saveCapturePng)();
  void (*liveLcd)();
  void (*testCable)();
  void (*detectCablePort)();
  void (*optionsMenu)(int item);
};
extern MenuCommandTable MenuCommands;

// Item handlers of the five menus.
void FileMenuHandler(int item);
void LcdMenuHandler(int item);
void LinkMenuHandler(int item);
void HelpMenuHandler(int item);
void OptionsItemChosen(int item);  // hands the item to the Options handler

// The big buttons of MainWindow do what their menu items do.
void ReceiveButtonPressed();
void SendButtonPressed();
void GetLcdButtonPressed();
