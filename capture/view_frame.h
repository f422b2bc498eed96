// How the viewer lays a capture out in the 320x200 frame of video mode
// 0x13: the image centred, inside a one-pixel border. Plain drawing with no
// user interface, so that a tool can show a capture on a terminal too (draw
// into a FrameBuffer, then FramePicture).
#pragma once

#include <cstdint>
#include <functional>

#include "capture/lcd_image.h"

inline constexpr int ViewLeft = (320 - LcdWidth) / 2;  // 96
inline constexpr int ViewTop = (200 - LcdHeight) / 2;  // 68
namespace ViewColour {
constexpr std::uint8_t Dark = 0;     // black
constexpr std::uint8_t Light = 7;    // light grey
constexpr std::uint8_t Border = 30;  // the light grey of the palette's grey ramp
}  // namespace ViewColour

// Draws the border (the top line, the left and right lines row by row, the
// bottom line) and then the image, row by row from the top, through
// put(x, y, colour); every other pixel is left as it is.
void DrawCapture(LcdImage image, const std::function<void(int x, int y, std::uint8_t colour)>& put);
