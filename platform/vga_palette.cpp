#include "platform/frame_buffer.h"

namespace {
// The BIOS palette is given in the DAC's 6-bit components; widened to 8 bits
// by repeating the top bits, so 0x3F becomes 0xFF.
Rgb Scaled(int red, int green, int blue) {
  auto scale = [](int v) { return std::uint8_t(v << 2 | v >> 4); };
  return {scale(red), scale(green), scale(blue)};
}

std::array<Rgb, 256> BuildPalette() {
  std::array<Rgb, 256> palette{};
  // The 16 EGA colours.
  constexpr int ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                              {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                              {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                              {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (int i = 0; i < 16; ++i) palette[i] = Scaled(ega[i][0], ega[i][1], ega[i][2]);
  // 16 greys from black to white.
  constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (int i = 0; i < 16; ++i) palette[16 + i] = Scaled(greys[i], greys[i], greys[i]);
  // Nine colour wheels of 24 hues (blue, magenta, red, yellow, green, cyan and
  // back): three intensities, each in three saturations; five component steps each.
  constexpr int steps[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                               {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                               {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
  // For each hue: the step index of red, green and blue.
  constexpr int wheel[24][3] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3},
                                {4, 0, 2}, {4, 0, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                                {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0}, {0, 4, 0}, {0, 4, 1},
                                {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4}};
  for (int block = 0; block < 9; ++block)
    for (int hue = 0; hue < 24; ++hue)
      palette[32 + block * 24 + hue] = Scaled(steps[block][wheel[hue][0]], steps[block][wheel[hue][1]],
                                              steps[block][wheel[hue][2]]);
  // 248..255 stay black.
  return palette;
}
}  // namespace

const std::array<Rgb, 256>& DefaultVgaPalette() {
  static const std::array<Rgb, 256> palette = BuildPalette();
  return palette;
}
