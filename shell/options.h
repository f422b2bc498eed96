// The "~Options" menu: display presets, pointer, font and text mode, with
// the menu's check marks kept in step with the kit. Nothing of it is saved.
#pragma once

// The item of each group of OptionsMenu whose check mark is on (items count
// from 1, separators included): the preset chosen last (1 or 2), the pointer
// item (4 or 5, 0 when the terminal's own pointer has no item), the font
// item (7 or 8) and the text-mode item (10 to 15). The start values agree
// with the menu table and the kit's defaults.
struct DisplayOptionsState {
  int checkedModeItem = 2;
  int checkedPointerItem = 4;
  int checkedFontItem = 8;
  int checkedTextModeItem = 11;
  bool operator==(const DisplayOptionsState&) const = default;
};
extern DisplayOptionsState DisplayOptions;

// The Windows services of the full-screen preset (platform/windows_host.h),
// reached through this table so that tests can watch them.
struct OptionsWindowsServices {
  bool (*runningUnderWindows)();
  void (*setFocus)(int virtualMachine);
};
extern OptionsWindowsServices OptionsWindows;

// Item handler of OptionsMenu.
void OptionsMenuHandler(int item);
