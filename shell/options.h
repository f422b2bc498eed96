// The "~Options" menu: display presets, pointer, font and text mode, with
// the menu's check marks kept in step with the kit.
#pragma once

// Item handler of OptionsMenu; item numbers count from 1, separators included.
void OptionsMenuHandler(int item);
