// How the host machine spends the time of a link wait, on a virtual clock:
// a status poll sleeps only once the lines have been quiet longer than a bit
// takes, backs off when its spin is preempted; a pause ends on time however
// late the machine's sleeps wake.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/devices/port_device.h"
#include "platform/host_machine.h"
#include "platform/pause_timer.h"
#include "platform/poll_pacer.h"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

struct VirtualClock {
  Clock::time_point at = Clock::time_point{} + 1h;
  void advance(Clock::duration by) { at += by; }
  Clock::time_point now() const { return at; }
};

// Quiet reads `step` apart until the pacer wants to sleep: how long that took
// (none within `limit`).
std::optional<Clock::duration> QuietUntilSleep(PollPacer& pacer, VirtualClock& clock, Clock::duration step,
                                               Clock::duration limit = 10ms) {
  const Clock::time_point start = clock.at;
  pacer.activity();
  while (clock.at - start < limit) {
    clock.advance(step);
    pacer.quietRead();
    if (pacer.sleepBeforeRead()) return clock.at - start;
  }
  return std::nullopt;
}

class PollPacerTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  PollPacer pacer{[this] { return clock.now(); }};
  // A preempted spin: quick reads, then one read that comes 2 ms late.
  void PreemptedSpin() {
    pacer.activity();
    for (int read = 0; read < 10; ++read) {
      clock.advance(500ns);
      pacer.quietRead();
    }
    clock.advance(2ms);
    pacer.quietRead();
    ASSERT_TRUE(pacer.sleepBeforeRead());
  }
};

TEST_F(PollPacerTest, SleepsOnlyOnceTheLinesWereQuietLongerThanABit) {
  // Fast reads and slow ones (a device that takes 10 us a read) alike: 64
  // fast reads are over in 32 us, well inside a bit.
  for (Clock::duration step : {Clock::duration(500ns), Clock::duration(10us)}) {
    auto slept = QuietUntilSleep(pacer, clock, step);
    ASSERT_TRUE(slept);
    EXPECT_GE(*slept, PollPacer::QuietLimit);
    EXPECT_LE(*slept, PollPacer::QuietLimit + step);
  }
  // A quiet spell shorter than the limit never sleeps, however many reads
  // it takes.
  EXPECT_FALSE(QuietUntilSleep(pacer, clock, 100ns, 190us));
  // The PC's own write starts the spell anew.
  EXPECT_FALSE(QuietUntilSleep(pacer, clock, 500ns, 150us));
  pacer.activity();
  EXPECT_FALSE(QuietUntilSleep(pacer, clock, 500ns, 150us));
}

TEST_F(PollPacerTest, APreemptedSpinSleepsAndLaterSpinsAreCutShortForAWhile) {
  PreemptedSpin();
  EXPECT_TRUE(pacer.backingOff());
  // Within the back-off, a read sleeps after the quick reads alone.
  auto slept = QuietUntilSleep(pacer, clock, 500ns);
  ASSERT_TRUE(slept);
  EXPECT_EQ(*slept, PollPacer::QuickReads * 500ns);
  // Once it is over, spins last the whole quiet limit again.
  clock.advance(PollPacer::ShortestBackOff);
  EXPECT_FALSE(pacer.backingOff());
  EXPECT_GE(*QuietUntilSleep(pacer, clock, 500ns), PollPacer::QuietLimit);
}

TEST_F(PollPacerTest, TheBackOffGrowsWhileThePreemptionsGoOnAndShrinksWhenTheyStop) {
  // Preempted again right after each back-off: 50, 100, 200 ms...
  Clock::duration expected = PollPacer::ShortestBackOff;
  for (int round = 0; round < 7; ++round) {
    PreemptedSpin();
    const Clock::time_point preempted = clock.at;
    while (pacer.backingOff()) clock.advance(1ms);
    EXPECT_NEAR(Micros(clock.at - preempted).count(), Micros(expected).count(), 1000) << round;
    expected = std::min<Clock::duration>(2 * expected, PollPacer::LongestBackOff);
  }
  // A calm spell longer than the last back-off: the next one is short again.
  clock.advance(2 * PollPacer::LongestBackOff);
  PreemptedSpin();
  const Clock::time_point preempted = clock.at;
  while (pacer.backingOff()) clock.advance(1ms);
  EXPECT_NEAR(Micros(clock.at - preempted).count(), Micros(PollPacer::ShortestBackOff).count(), 1000);
}

TEST_F(PollPacerTest, ALongPauseBetweenTwoLooksIsNoPreemption) {
  // The program looked at the lines, did something else for 100 ms, and
  // looks again without having written.
  pacer.activity();
  clock.advance(1us);
  pacer.quietRead();
  clock.advance(100ms);
  pacer.quietRead();
  EXPECT_FALSE(pacer.backingOff());
}

// A far end whose line A toggles at the given times; every status read takes
// half a microsecond of virtual time, and an idle wait lasts until the next
// change or its limit.
class ScriptedFarEnd : public LineDevice {
 public:
  ScriptedFarEnd(VirtualClock& clock, std::vector<Clock::time_point> changes)
      : LineDevice(SlotKind::Parallel), clock(clock), changes(std::move(changes)) {}
  std::string open() override { return {}; }
  void idleWait(std::chrono::microseconds timeout) override {
    if (++idleWaits == 1) firstIdleAt = clock.at;
    clock.at = passed < changes.size() ? std::min(clock.at + timeout, changes[passed]) : clock.at + timeout;
  }
  unsigned idleWaits = 0;
  Clock::time_point firstIdleAt{};

 protected:
  void setLines(std::uint8_t) override {}
  std::uint8_t lineStatus() override {
    clock.advance(500ns);
    while (passed < changes.size() && changes[passed] <= clock.at) ++passed;
    return passed % 2 ? LineBits::B : LineBits::Both;
  }

 private:
  VirtualClock& clock;
  std::vector<Clock::time_point> changes;
  std::size_t passed = 0;  // changes up to the clock
};

TEST(HostMachinePacingTest, WaitsWithinABitNeverSleepAndAQuietLinkDoes) {
  VirtualClock clock;
  // Changes 45 us apart, as a calculator's half bits on a busy link, then
  // silence.
  std::vector<Clock::time_point> changes;
  for (int i = 1; i <= 2000; ++i) changes.push_back(clock.at + i * 45us);
  const Clock::time_point last = changes.back();
  ScriptedFarEnd* far = nullptr;
  HostMachine pc(
      {PortSlot{SlotKind::Parallel, 1, "virtual:/nonexistent", 0x378}},
      [&](const PortSlot&) {
        auto device = std::make_unique<ScriptedFarEnd>(clock, changes);
        far = device.get();
        return device;
      },
      [&] { return clock.now(); });
  unsigned seen = 0;
  for (std::uint8_t before = pc.portRead(0x379); clock.at < last + 5ms;) {
    const std::uint8_t now = pc.portRead(0x379);
    seen += now != before;
    before = now;
  }
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(seen, changes.size());
  EXPECT_GE(far->idleWaits, 1u);
  EXPECT_GE(far->firstIdleAt - last, PollPacer::QuietLimit);
  EXPECT_LE(far->firstIdleAt - last, PollPacer::QuietLimit + 2us);
}

// A sleep that wakes `late` after the time asked; every look at the clock
// takes 100 ns.
struct SleepyMachine {
  VirtualClock clock;
  Clock::duration late = 0us;
  PauseTimer timer{[this] {
                     clock.advance(100ns);
                     return clock.now();
                   },
                   [this](Clock::time_point until) { clock.at = std::max(clock.at, until) + late; }};
  // How long a pause of 1 ms took.
  Clock::duration pause() {
    const Clock::time_point start = clock.at;
    timer.pause(1ms);
    return clock.at - start;
  }
};

TEST(PauseTimerTest, PausesEndOnTimeHoweverLateTheSleepsWake) {
  struct Case {
    Clock::duration late;
    double averageUs;  // at most, over 200 pauses of 1 ms
  };
  for (const Case& c : {Case{5us, 1001}, Case{120us, 1010}, Case{350us, 1010}}) {
    SleepyMachine machine;
    machine.late = c.late;
    Clock::duration total{};
    for (int i = 0; i < 200; ++i) {
      const Clock::duration took = machine.pause();
      EXPECT_GE(took, 1ms);
      total += took;
    }
    EXPECT_LE(Micros(total).count() / 200, c.averageUs) << Micros(c.late).count();
    // Once the timer knows the machine, every pause ends on time.
    EXPECT_LE(machine.pause(), 1ms + 1us) << Micros(c.late).count();
  }
}

TEST(PauseTimerTest, ItsSpinShrinksBackOnceTheSleepsAreOnTimeAgain) {
  SleepyMachine machine;
  machine.late = 2ms;  // one wake far beyond what a spin can cover
  EXPECT_GT(machine.pause(), 2ms);
  EXPECT_EQ(machine.timer.margin(), PauseTimer::LargestMargin);
  machine.late = 5us;
  for (int i = 0; i < 300; ++i) machine.pause();
  EXPECT_LE(machine.timer.margin(), 2 * PauseTimer::SmallestMargin);
  EXPECT_LE(machine.pause(), 1ms + 1us);
}

}  // namespace
