// Short pauses that end on time. A packet pauses 1 ms after every data byte,
// so oversleeping adds up over a transfer. The timer sleeps until a margin
// before the end and spins out the rest; the margin follows how late this
// machine's sleeps wake (up at once after a late wake, down slowly while
// they are on time), so the pause is exact where sleeps are prompt and
// spins only as much as the machine's lateness needs.
//
// The clock and the sleep are the caller's, so that tests run the timer on
// a virtual clock.
#pragma once

#include <chrono>
#include <functional>

class PauseTimer {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;
  using SleepUntil = std::function<void(Clock::time_point)>;

  static constexpr std::chrono::microseconds SmallestMargin{10};
  static constexpr std::chrono::microseconds LargestMargin{400};

  PauseTimer(Now now, SleepUntil sleepUntil) : now(std::move(now)), sleepUntil(std::move(sleepUntil)) {}

  // Returns once `length` has passed, as soon after as the clock shows it.
  void pause(Clock::duration length);
  Clock::duration margin() const { return spinMargin; }

 private:
  Now now;
  SleepUntil sleepUntil;
  Clock::duration spinMargin = std::chrono::microseconds(50);
};

// Sleeps on the monotonic clock until that time (steady_clock's own).
void SleepUntilMonotonic(PauseTimer::Clock::time_point when);
