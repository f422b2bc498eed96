// When a status poll may sleep. The byte handshake reads a status register
// without pause while it waits for the calculator, which answers within a
// bit (about 60 us on a TI-85). A sleep wakes tens of microseconds late, so
// one inside a bit slows that bit: a read first waits for news only once the
// lines have been quiet for longer than a bit takes.
//
// On a loaded machine a long spin costs more than it saves: a spinner that
// the scheduler preempts waits for its next turn, while a sleeper is woken
// at once. A spin that finds itself preempted sleeps at once, and for a
// while after that reads sleep as soon as their quick reads are used up.
// The back-off grows while the preemptions go on and shrinks once they stop.
//
// One pacer per status register; the clock is the caller's, so that tests
// run it on a virtual one.
#pragma once

#include <chrono>
#include <functional>

class PollPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  // Reads that never sleep, even while backing off: the quick answers.
  static constexpr unsigned QuickReads = 64;
  // How long the lines must stay quiet before a read sleeps: a few bits.
  static constexpr std::chrono::microseconds QuietLimit{200};
  // A pause this long between two reads of a spin means it was preempted
  // (a read takes a microsecond or so); a much longer one means the program
  // did something else between two looks at the lines.
  static constexpr std::chrono::microseconds PreemptedGap{50};
  static constexpr std::chrono::milliseconds LongestPreemption{20};
  static constexpr std::chrono::milliseconds ShortestBackOff{50};
  static constexpr std::chrono::milliseconds LongestBackOff{1600};

  explicit PollPacer(Now now = Clock::now) : now(std::move(now)) {}

  // The PC wrote the lines, or a read showed them changed: a quiet spell
  // starts anew with the next read.
  void activity() {
    quietReads = 0;
    sleeping = false;
  }
  // A read that showed the lines as they were. Reads the clock.
  void quietRead();
  // Whether the next read should first wait for news.
  bool sleepBeforeRead() const { return sleeping; }
  // Whether spins are cut short now (for the figures of a benchmark).
  bool backingOff() const { return now() < backOffUntil; }

 private:
  void preempted(Clock::time_point at);

  Now now;
  unsigned quietReads = 0;
  bool sleeping = false;
  Clock::time_point quietSince{};
  Clock::time_point lastRead{};
  Clock::time_point backOffUntil{};
  Clock::duration backOff = ShortestBackOff;
};
