// A far end whose lines are held as they are for a number of status reads,
// once asked: a calculator that stops answering mid-transfer, then goes on
// (and a PC whose wait sees no answer at its first read, so that it looks
// for a key).
#pragma once

#include "platform/link_lines.h"
#include "platform/test_machine.h"

struct PausingFarEnd : FarEnd {
  explicit PausingFarEnd(FarEnd& inner) : inner(inner) {}
  void pcDriveChanged(std::uint8_t lines) override { inner.pcDriveChanged(lines); }
  std::uint8_t farDrive() override {
    if (pauseReads > 0) {
      --pauseReads;
      return last;
    }
    return last = inner.farDrive();
  }
  FarEnd& inner;
  std::uint8_t last = LinkLine::Both;
  unsigned pauseReads = 0;
};
