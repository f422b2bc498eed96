// The LCD viewer: shows the held capture full screen, in the 320x200
// graphics mode, until a key is pressed.
#pragma once

#include <cstdint>
#include <functional>

#include "capture/lcd_image.h"

// The "~View LCD Capture" command. Without a held capture it tells the user.
void ViewCapture();

// Where the viewer puts the picture in the 320x200 frame: the image centred,
// inside a one-pixel border.
inline constexpr int ViewLeft = (320 - LcdWidth) / 2;  // 96
inline constexpr int ViewTop = (200 - LcdHeight) / 2;  // 68
namespace ViewColour {
constexpr std::uint8_t Dark = 0;     // black
constexpr std::uint8_t Light = 7;    // light grey
constexpr std::uint8_t Border = 30;  // the light grey of the palette's grey ramp
}  // namespace ViewColour

// Draws the border and then the image, row by row from the top, through
// put(x, y, colour) into a frame whose other pixels stay as they are. The
// viewer passes PutFramePixel; a tool can pass a FrameBuffer's put and show
// the frame with FramePicture.
void DrawCapture(LcdImage image, const std::function<void(int x, int y, std::uint8_t colour)>& put);
