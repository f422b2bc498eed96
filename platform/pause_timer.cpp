/*
 * Sleeps through most of a pause, spins to its deadline and corrects the spin margin after each
 * sleep.
 */
#include "platform/pause_timer.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

void PauseTimer::pause(Clock::duration length) {
  const Clock::time_point deadline = now() + length;
  const Clock::time_point wake = deadline - spinMargin;
  if (wake > now()) {
    sleepUntil(wake);
    const Clock::duration late = now() - wake;
    // From a margin of 50 us, a wake 90 us late raises it to 70, and one 18 us late lowers it to
    // 49.
    if (late > spinMargin)
      spinMargin = std::min<Clock::duration>(spinMargin + (late - spinMargin) / 2, LargestMargin);
    else
      spinMargin = std::max<Clock::duration>(spinMargin - (spinMargin - late) / 32, SmallestMargin);
  }
  while (now() < deadline) {
  }
}

void SleepUntilMonotonic(PauseTimer::Clock::time_point when) {
  const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  timespec at{time_t(since / 1000000000), long(since % 1000000000)};
  // The target is absolute, so a sleep that a signal interrupts resumes without growing longer.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}
