// The 320x200 graphics screen on a text terminal, for while the kit has
// given the display up: the part of the frame buffer that is not black,
// centred. Where the terminal speaks a graphics protocol it is drawn in
// real pixels (libchafa encodes them), enlarged to fill as much of the
// terminal as keeps its shape. Elsewhere it is drawn exactly, in two fixed
// shades, at the largest whole scale that fits: one braille dot a pixel at
// 80x25, half blocks and then whole cells in larger terminals.
#pragma once

#include <string>
#include <vector>

#include "platform/frame_buffer.h"
#include "platform/ui/terminal_display.h"

enum class PictureMode {
  Symbols,     // braille and half blocks
  HalfBlocks,  // half blocks only: the Linux console's font has no braille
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
// is all black draws nothing after the clear. In symbols the frame's light
// grey (colour 7) is the light shade and every other colour of the picture
// dark.
std::string FramePicture(const FrameBuffer& frame, const PictureTarget& target);
