// The 320x200 frame buffer of video mode 0x13: one colour index per pixel,
// byte y * 320 + x, as at linear address 0xA0000 on a PC.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct FrameBuffer {
  static constexpr int Width = 320;
  static constexpr int Height = 200;

  std::uint8_t mode = 0x03;  // 0x03 text, 0x13 graphics
  std::array<std::uint8_t, Width * Height> pixels{};
  // A line of text under the picture (a live view's frame rate); empty: none.
  std::string caption;

  // Switching mode clears the buffer to index 0, as the BIOS does.
  void setMode(std::uint8_t newMode) {
    mode = newMode;
    pixels.fill(0);
    caption.clear();
  }
  // Pixels outside the screen are ignored.
  void put(int x, int y, std::uint8_t colour) {
    if (x >= 0 && x < Width && y >= 0 && y < Height) pixels[y * Width + x] = colour;
  }
  std::uint8_t at(int x, int y) const { return pixels[y * Width + x]; }
};

struct Rgb {
  std::uint8_t red, green, blue;
};

// The palette that the BIOS loads with mode 0x13, in 8-bit components.
const std::array<Rgb, 256>& DefaultVgaPalette();
