#include "shell/options.h"

#include "platform/windows_host.h"
#include "shell/ui_objects.h"
#include "ui/kit.h"

DisplayOptionsState DisplayOptions;
OptionsWindowsServices OptionsWindows = {RunningUnderWindows, WindowsSetFocus};

namespace {

constexpr int NoItem = 0;

void Mark(int item, bool on) {
  if (item == NoItem) return;
  if (on)
    setItemFlags(OptionsMenu, item, ItemChecked);
  else
    clearItemFlags(OptionsMenu, item, ItemChecked);
}

// Moves a group's mark to item; the kit's own flip of a toggling item is
// undone on the way, so choosing the marked item keeps it marked.
void MoveMark(int& checked, int item) {
  Mark(checked, false);
  checked = item;
  Mark(item, true);
}

void CallKit(int item) {
  switch (item) {
    case 1:  // DOS box: the terminal's own pointer and font
      setPointerMode(2);
      setFontMode(0);
      break;
    case 2:  // full screen
      if (OptionsWindows.runningUnderWindows()) OptionsWindows.setFocus(0);
      setPointerMode(0);
      setFontMode(1);
      break;
    case 4: setPointerMode(0); break;
    case 5: setPointerMode(1); break;
    case 7: setFontMode(0); break;
    case 8: setFontMode(1); break;
    default:
      if (item >= 10 && item <= 15) setTextMode(item - 9);
      break;
  }
}

}  // namespace

void OptionsMenuHandler(int item) {
  CallKit(item);
  DisplayOptionsState& s = DisplayOptions;
  if (item == 1 || item == 2) {
    MoveMark(s.checkedModeItem, item);
    Mark(s.checkedPointerItem, false);
    Mark(s.checkedFontItem, false);
    s.checkedPointerItem = item == 1 ? NoItem : 4;
    s.checkedFontItem = item == 1 ? 7 : 8;
    Mark(s.checkedPointerItem, true);
    Mark(s.checkedFontItem, true);
  } else if (item == 4 || item == 5) {
    MoveMark(s.checkedPointerItem, item);
  } else if (item == 7 || item == 8) {
    MoveMark(s.checkedFontItem, item);
  } else if (item >= 10 && item <= 15) {
    MoveMark(s.checkedTextModeItem, item);
  }
}
