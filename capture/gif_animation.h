// A run of LCD captures as one animated GIF, through giflib: each frame
// the picture of the PNG export (the LCD in its border, the same three
// colours, the same scale), shown for as long as it was on the calculator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/lcd_image.h"

class GifAnimation {
 public:
  // Frames are kept as the calculator sent them (1 KiB each) and encoded
  // only by bytes(), so that a run stopped at any moment still makes a
  // whole file.
  void add(LcdImage image, unsigned shownMs);
  // Lengthens the last frame's time, as it stays on screen.
  void extendLast(unsigned moreMs);
  std::size_t frames() const { return images.size(); }
  // How long frame i (from 0) is shown so far, in milliseconds.
  unsigned shown(std::size_t i) const { return shownMs.at(i); }

  // The GIF file, looping forever; empty, with giflib's reason in *why,
  // when it cannot be made (or no frame was added).
  std::vector<std::uint8_t> bytes(std::string* why) const;

 private:
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<unsigned> shownMs;
};
