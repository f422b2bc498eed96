// The TI-85's 128x64 LCD as the calculator sends it: 64 rows of 16 bytes
// from the top, bit 7 the leftmost pixel of its byte, a set bit dark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int LcdWidth = 128;
inline constexpr int LcdHeight = 64;
inline constexpr std::size_t LcdImageBytes = LcdWidth / 8 * LcdHeight;

using LcdImage = std::span<const std::uint8_t, LcdImageBytes>;

// x 0..127 from the left, y 0..63 from the top.
inline bool LcdPixelDark(LcdImage image, int x, int y) {
  return (image[std::size_t(y) * (LcdWidth / 8) + std::size_t(x) / 8] & (0x80 >> (x % 8))) != 0;
}
