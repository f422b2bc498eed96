// The cable between the calculator and the PC, with the one fault a user
// can give it: lines held low (a short to ground), which both ends then
// read low whatever either of them drives. Wraps the calculator's front.
#pragma once

#include <atomic>
#include <cstdint>

#include "tools/virtual_ti85/calc_lines.h"

class FaultyCable : public CalcLines {
 public:
  explicit FaultyCable(CalcLines& front) : front(front) {}

  // CalcLine bits; 0 mends the cable. On the calculator's thread.
  void holdLow(std::uint8_t lines) {
    held = lines & CalcLine::Idle;
    front.drive(own & ~held);
  }
  std::uint8_t heldLow() const { return held; }

  void drive(std::uint8_t lines) override {
    own = lines;
    front.drive(std::uint8_t(lines & ~held));
  }
  std::uint8_t lines() override { return front.lines(); }
  WaitResult waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) override {
    return front.waitUntil(condition, deadlineUs);
  }
  std::uint64_t nowUs() override { return front.nowUs(); }
  void pause(std::uint64_t us) override { front.pause(us); }
  void wake() override { front.wake(); }
  void clearWake() override { front.clearWake(); }

 private:
  CalcLines& front;
  std::uint8_t own = CalcLine::Idle;
  std::atomic<std::uint8_t> held{0};
};
