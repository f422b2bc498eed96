// The 320x200 graphics screen on a text terminal, for while the kit has
// given the display up: the part of the frame buffer that is not black,
// enlarged to fill as much of the terminal as keeps its shape, centred.
// Drawn in real pixels where the terminal speaks a graphics protocol, else
// in coloured block symbols; libchafa does the encoding.
#pragma once

#include <string>
#include <vector>

#include "platform/frame_buffer.h"
#include "platform/ui/terminal_display.h"

enum class PictureMode {
  Symbols,     // half and quarter blocks
  HalfBlocks,  // half blocks only: the Linux console's font has no quarters
  Sixels,
  Kitty,
  Iterm2,
};

// What the terminal described by these "NAME=value" variables (TERM,
// TERM_PROGRAM, KITTY_WINDOW_ID...) can show, from chafa's terminal
// database. Inside tmux or screen, and on the Linux console: symbols.
PictureMode DetectPictureMode(const std::vector<std::string>& environment);
// The same for the program's own environment.
PictureMode DetectPictureMode();

struct PictureTarget {
  int columns = 80, rows = 25;
  // One cell's size in pixels, when the terminal tells; 0 when unknown.
  int cellWidth = 0, cellHeight = 0;
  ColourDepth depth = ColourDepth::Mono;
  bool unicode = false;
  PictureMode mode = PictureMode::Symbols;
};

// The bytes that clear the terminal and draw the frame on it. A frame that
// is all black draws nothing after the clear.
std::string FramePicture(const FrameBuffer& frame, const PictureTarget& target);
