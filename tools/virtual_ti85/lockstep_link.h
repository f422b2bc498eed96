// The in-process front for tests: the calculator at the far end of a test
// machine's cable, in lockstep with the PC. Every PC line change and status
// read waits until the calculator thread has reacted and waits again, so a
// status read always sees the state after the calculator's full reaction.
// Changes the calculator makes are reported one per status read.
//
// Time: a lockstep clock that moves `usPerRead` per PC status read, plus the
// test machine's virtual clock when one is given. Calculator pauses (bit
// timing, the error pulse) take no time here.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/test_machine.h"
#include "tools/virtual_ti85/calc_lines.h"

class LockstepLink : public FarEnd, public CalcLines {
 public:
  struct Clock {
    std::uint64_t usPerRead = 1;
    std::function<std::uint64_t()> virtualMs;  // e.g. the test machine's nowMs
  };
  LockstepLink();
  explicit LockstepLink(Clock clock);
  ~LockstepLink() override;

  // Runs the calculator's body on its own thread and returns once it waits.
  void start(std::function<void()> body);
  // Stops the calculator thread (its waits return Stopped) and joins it.
  void shutdown();

  // FarEnd, from the PC's thread.
  void pcDriveChanged(std::uint8_t lines) override;
  std::uint8_t farDrive() override;

  // CalcLines, from the calculator's thread (wake and clearWake from any).
  void drive(std::uint8_t lines) override;
  std::uint8_t lines() override;
  WaitResult waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) override;
  std::uint64_t nowUs() override;
  void pause(std::uint64_t) override {}
  void wake() override;
  void clearWake() override;

  // What the calculator drives (not yet all seen by the PC), and status reads so far.
  std::uint8_t calcDrive() const;
  std::uint64_t reads() const;

  // Real-time safety limit of one wait for the calculator to settle.
  static constexpr int SettleLimitSeconds = 10;

 private:
  enum class State { Running, Waiting, Finished };
  std::uint64_t nowLocked() const;
  bool shouldWake() const;
  void settle(std::unique_lock<std::mutex>& lock);

  Clock clock;
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::thread thread;
  std::thread::id calcThread;
  State state = State::Finished;
  bool resume = false;
  bool stopping = false;
  bool wakePending = false;
  std::uint8_t pcDrive = CalcLine::Idle;
  std::uint8_t ownDrive = CalcLine::Idle;
  std::uint8_t reported = CalcLine::Idle;
  std::deque<std::uint8_t> queued;
  LineCondition waitingFor;
  std::optional<std::uint64_t> deadline;
  std::uint64_t readCount = 0;
};
