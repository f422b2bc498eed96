#include "platform/poll_pacer.h"

#include <algorithm>

void PollPacer::quietRead() {
  if (sleeping) return;
  const Clock::time_point at = now();
  if (quietReads++ == 0) {
    quietSince = lastRead = at;
    return;
  }
  const Clock::duration gap = at - lastRead;
  lastRead = at;
  if (gap > PreemptedGap && gap < LongestPreemption) {
    preempted(at);
    sleeping = true;
    return;
  }
  sleeping = at < backOffUntil ? quietReads >= QuickReads : at - quietSince >= QuietLimit;
}

// Preempted again soon after the last back-off ended: the load goes on, so
// the next back-off lasts longer.
void PollPacer::preempted(Clock::time_point at) {
  if (at >= backOffUntil)
    backOff = at - backOffUntil < backOff ? std::min<Clock::duration>(2 * backOff, LongestBackOff)
                                          : Clock::duration(ShortestBackOff);
  backOffUntil = at + backOff;
}
