// The calculator's view of its link port: drive its own two lines, read the
// wired AND of both ends, and wait for a line condition with a deadline.
// Time is in microseconds on the front's own clock (real time for a socket,
// the lockstep clock in tests).
#pragma once

#include <cstdint>
#include <optional>

// Line bits: bit 0 line A (ring), bit 1 line B (tip); 1 = released (high).
namespace CalcLine {
constexpr std::uint8_t A = 1;
constexpr std::uint8_t B = 2;
constexpr std::uint8_t Idle = A | B;
}  // namespace CalcLine

// "(lines & mask) == value" when equal, "!= value" otherwise. A mask of 0
// with equal == false never holds (a plain delay).
struct LineCondition {
  std::uint8_t mask = 0;
  std::uint8_t value = 0;
  bool equal = false;

  bool met(std::uint8_t lines) const { return ((lines & mask) == value) == equal; }

  static LineCondition Low(std::uint8_t line) { return {line, 0, true}; }
  static LineCondition High(std::uint8_t line) { return {line, line, true}; }
  static LineCondition AnyLow() { return {CalcLine::Idle, CalcLine::Idle, false}; }
  static LineCondition BothHigh() { return High(CalcLine::Idle); }
  static LineCondition Never() { return {0, 0, false}; }
};

enum class WaitResult {
  Met,          // the condition holds
  TimedOut,     // the deadline passed first
  Interrupted,  // wake() was called: a command is waiting to be looked at
  Stopped,      // the front shuts down
};

class CalcLines {
 public:
  virtual ~CalcLines() = default;

  // Sets the calculator's own drive of both lines.
  virtual void drive(std::uint8_t lines) = 0;
  // The wired AND of both ends' drives, as the calculator sees it now.
  virtual std::uint8_t lines() = 0;
  // Waits until the condition holds, the deadline (on nowUs) passes, wake()
  // is called or the front stops. A condition that already holds returns
  // Met at once; a pending wake is reported before any blocking.
  virtual WaitResult waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) = 0;
  virtual std::uint64_t nowUs() = 0;
  // Bit timing and pulses: a real pause on a real link, nothing in lockstep.
  virtual void pause(std::uint64_t us) = 0;

  // From any thread: makes the calculator's current or next wait return
  // Interrupted once (until clearWake).
  virtual void wake() = 0;
  virtual void clearWake() = 0;
};
