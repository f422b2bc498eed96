/*
 * Runs the calculator's body on a second thread and hands control back and forth with one mutex
 * and one condition variable. The calculator parks in waitUntil; a line change, status read or
 * wake from the PC's side goes through settle, which resumes it only if its wait would now end,
 * then blocks until it parks again or its body returns. start must come before that traffic, and
 * shutdown joins the thread.
 */
#include "tools/virtual_ti85/lockstep_link.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

LockstepLink::LockstepLink() = default;
LockstepLink::LockstepLink(Clock clock) : clock(std::move(clock)) {}

LockstepLink::~LockstepLink() { shutdown(); }

void LockstepLink::start(std::function<void()> body) {
  std::unique_lock lock(mutex);
  state = State::Running;
  stopping = false;
  // The id is stored before the body runs, so that a wake from inside the body is recognised as
  // the calculator's own.
  thread = std::thread([this, body = std::move(body)] {
    {
      std::lock_guard guard(mutex);
      calcThread = std::this_thread::get_id();
    }
    body();
    std::lock_guard guard(mutex);
    state = State::Finished;
    changed.notify_all();
  });
  auto limit = std::chrono::seconds(SettleLimitSeconds);
  if (!changed.wait_for(lock, limit, [this] { return state != State::Running; })) {
    std::fputs("LockstepLink: the calculator did not settle after starting\n", stderr);
    std::abort();
  }
}

void LockstepLink::shutdown() {
  {
    std::lock_guard guard(mutex);
    stopping = true;
    changed.notify_all();
  }
  if (thread.joinable()) thread.join();
}

std::uint64_t LockstepLink::nowLocked() const {
  // The caller holds the mutex. With usPerRead 1, three reads and a virtual clock at 2 ms this
  // gives 2003.
  std::uint64_t us = readCount * clock.usPerRead;
  if (clock.virtualMs) us += clock.virtualMs() * 1000;
  return us;
}

// Whether the waiting calculator would go on now.
bool LockstepLink::shouldWake() const {
  if (state != State::Waiting) return false;
  // These tests mirror the returns of waitUntil; a reason known only here would make settle resume
  // a calculator that parks again at once.
  if (stopping || wakePending) return true;
  if (waitingFor.met(ownDrive & pcDrive)) return true;
  return deadline && nowLocked() >= *deadline;
}

// Lets the calculator react to what changed and waits until it waits again.
void LockstepLink::settle(std::unique_lock<std::mutex>& lock) {
  while (shouldWake()) {
    resume = true;
    // Set on this side before the notify, or the wait below would still see the old Waiting and
    // return too early.
    state = State::Running;
    changed.notify_all();
    auto limit = std::chrono::seconds(SettleLimitSeconds);
    if (!changed.wait_for(lock, limit, [this] { return state != State::Running; })) {
      std::fputs("LockstepLink: the calculator did not settle within the safety limit\n", stderr);
      std::abort();
    }
  }
}

void LockstepLink::pcDriveChanged(std::uint8_t lines) {
  std::unique_lock lock(mutex);
  pcDrive = lines & CalcLine::Idle;
  settle(lock);
}

std::uint8_t LockstepLink::farDrive() {
  std::unique_lock lock(mutex);
  // Counted before settling, so a deadline that this very read reaches takes effect before the
  // read is answered.
  ++readCount;
  settle(lock);
  if (!queued.empty()) {
    reported = queued.front();
    queued.pop_front();
  }
  return reported;
}

void LockstepLink::drive(std::uint8_t lines) {
  std::lock_guard guard(mutex);
  lines &= CalcLine::Idle;
  // Repeats are dropped, since each queued entry costs the PC one status read.
  if (lines == ownDrive) return;
  ownDrive = lines;
  queued.push_back(lines);
}

std::uint8_t LockstepLink::lines() {
  std::lock_guard guard(mutex);
  return ownDrive & pcDrive;
}

WaitResult LockstepLink::waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) {
  std::unique_lock lock(mutex);
  for (;;) {
    if (stopping) return WaitResult::Stopped;
    if (condition.met(ownDrive & pcDrive)) return WaitResult::Met;
    if (wakePending) return WaitResult::Interrupted;
    if (deadlineUs && nowLocked() >= *deadlineUs) return WaitResult::TimedOut;
    waitingFor = condition;
    deadline = deadlineUs;
    state = State::Waiting;
    resume = false;
    changed.notify_all();
    // shutdown does not set resume, so stopping has to end this wait too; the next pass returns
    // Stopped.
    changed.wait(lock, [this] { return resume || stopping; });
    resume = false;
    state = State::Running;
  }
}

std::uint64_t LockstepLink::nowUs() {
  std::lock_guard guard(mutex);
  return nowLocked();
}

// A wake from another thread also waits for the calculator to settle, so
// that a command given by a test has taken effect when the call returns.
void LockstepLink::wake() {
  std::unique_lock lock(mutex);
  wakePending = true;
  if (std::this_thread::get_id() != calcThread) settle(lock);
}

void LockstepLink::clearWake() {
  std::lock_guard guard(mutex);
  wakePending = false;
}

std::uint8_t LockstepLink::calcDrive() const {
  std::lock_guard guard(mutex);
  return ownDrive;
}

std::uint64_t LockstepLink::reads() const {
  std::lock_guard guard(mutex);
  return readCount;
}
