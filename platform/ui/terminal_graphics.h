// The 320x200 graphics screen on a text terminal, for while the kit has
// given the display up: the part of the frame buffer that is not black,
// two pixels to a cell (upper half block), scaled down only as far as the
// terminal needs, centred.
#pragma once

#include <string>

#include "platform/frame_buffer.h"
#include "platform/ui/terminal_display.h"

// The bytes (ANSI cursor moves and colours) that clear the terminal and
// draw the frame on it.
std::string FramePicture(const FrameBuffer& frame, int columns, int rows, ColourDepth depth,
                         bool unicode);
