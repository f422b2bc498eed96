// The capture as a picture file, in bytes, with no user interface: the
// program's save commands write them, and tools can too. Every format holds
// the same 130x66 picture: the 128x64 LCD inside a one-pixel border, with
// three colours: 0 dark (0, 0, 0), 1 light (168, 168, 168), 2 the border
// (252, 252, 252).
#pragma once

#include <cstdint>
#include <vector>

#include "capture/lcd_image.h"
#include "platform/png_file.h"

inline constexpr int PictureWidth = LcdWidth + 2;    // 130
inline constexpr int PictureHeight = LcdHeight + 2;  // 66

namespace PictureIndex {
constexpr std::uint8_t Dark = LcdLook::Dark;
constexpr std::uint8_t Light = LcdLook::Light;
constexpr std::uint8_t Border = LcdLook::Border;
}  // namespace PictureIndex

// The colour index of picture pixel (x, y), x 0..129 and y 0..65 from the
// top left.
std::uint8_t PictureIndexAt(LcdImage image, int x, int y);

// The three colours, by index.
using PictureRgb = RgbColour;
PictureRgb PictureColour(std::uint8_t index);

// A Windows bitmap: 8 bits a pixel, a 256-entry colour table, rows stored
// bottom-up and padded to 132 bytes; 9790 bytes.
inline constexpr std::size_t BmpPictureBytes = 9790;
std::vector<std::uint8_t> BmpPicture(LcdImage image);

// A PCX picture: 8 bits a pixel, rows top-down, every pixel one byte (all
// indices are below 0xC0, so none is taken for a run count), the 256-colour
// palette at the end; 9477 bytes.
inline constexpr std::size_t PcxPictureBytes = 9477;
std::vector<std::uint8_t> PcxPicture(LcdImage image);

// A PNG with a three-colour palette, every picture pixel drawn as a square
// of scale x scale pixels: at 4, 520x264, comfortable to look at.
inline constexpr int PngScale = 4;
std::vector<std::uint8_t> PngPicture(LcdImage image, int scale = PngScale);
