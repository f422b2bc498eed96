// PNG pictures of the calculator's 1-bit screens, through libpng: one
// encoder for every PNG the programs write (the LCD capture's export and the
// picture variables ti85-files shows), so that both look the same.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct RgbColour {
  std::uint8_t red, green, blue;
};

// The LCD look: dark and light pixels inside a one-pixel border, in three
// colours by index.
namespace LcdLook {
constexpr std::uint8_t Dark = 0;
constexpr std::uint8_t Light = 1;
constexpr std::uint8_t Border = 2;
inline constexpr std::array<RgbColour, 3> Colours = {{{0, 0, 0}, {168, 168, 168}, {252, 252, 252}}};
}  // namespace LcdLook

// A picture in the LCD look, one index a pixel, rows top first.
struct LcdLookPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indices;  // width * height, each an LcdLook index
};

// A 1-bit bitmap (rows top first, (width + 7) / 8 bytes each, bit 7 the
// leftmost pixel, 1 dark) inside its border: width + 2 by height + 2. The
// bitmap must hold every row.
LcdLookPicture FramedBitmap(std::span<const std::uint8_t> bits, int width, int height);

// The PNG file of a picture, in a palette of the three colours at two bits
// a pixel, with each pixel made a scale x scale square; or none, with
// libpng's reason in *why.
std::optional<std::vector<std::uint8_t>> EncodePng(const LcdLookPicture& picture, int scale, std::string* why);
