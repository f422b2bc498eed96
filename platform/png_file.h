// PNG pictures of the calculator's 1-bit screens, through libpng: one
// encoder for every PNG the program writes, so that a received picture and
// an LCD capture look the same.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A grey picture, one byte per pixel (0 black to 255 white), rows top first.
struct GreyPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
};

// The grey levels of the LCD export: dark pixels, light pixels, the border.
inline constexpr std::uint8_t LcdDarkGrey = 0;
inline constexpr std::uint8_t LcdLightGrey = 168;
inline constexpr std::uint8_t LcdBorderGrey = 252;

// A 1-bit bitmap (rows top first, (width + 7) / 8 bytes each, bit 7 the
// leftmost pixel, 1 dark) in the LCD export's colours, inside a one-pixel
// border: width + 2 by height + 2. The bitmap must hold every row.
GreyPicture LcdLookPicture(std::span<const std::uint8_t> bits, int width, int height);

// The PNG file of a picture with each pixel made a scale x scale square,
// or none with libpng's reason in *why.
std::optional<std::vector<std::uint8_t>> EncodePng(const GreyPicture& picture, int scale, std::string* why);
