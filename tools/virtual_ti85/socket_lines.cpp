#include "tools/virtual_ti85/socket_lines.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {
// Before a wait sleeps in poll it looks again for this long: the other end
// usually answers within microseconds, and a wake from poll takes tens of
// them, which would add to the bit.
constexpr std::uint64_t LookAgainUs = 50;
// A spin that saw nothing means the other end could not answer meanwhile:
// it pauses (as the PC does after each data byte), or shares our core and
// waits for our spin to end. So after each spin in a row that ended in a
// sleep, that many times more waits (1, 3, 7... at most this) sleep at once.
constexpr unsigned MostWaitsWithoutSpin = 255;
}  // namespace

SocketLines::SocketLines(VirtualLinkAddress address) : link(std::move(address)) {
  wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

SocketLines::~SocketLines() {
  if (wakeFd >= 0) close(wakeFd);
}

std::string SocketLines::start() {
  if (wakeFd < 0) return "cannot make an event descriptor";
  return link.start();
}

void SocketLines::stop() {
  stopping = true;
  std::uint64_t one = 1;
  (void)!write(wakeFd, &one, sizeof one);
}

void SocketLines::wake() {
  woken = true;
  std::uint64_t one = 1;
  (void)!write(wakeFd, &one, sizeof one);
}

void SocketLines::clearWake() {
  woken = false;
  std::uint64_t count;
  while (read(wakeFd, &count, sizeof count) > 0) {
  }
}

void SocketLines::drive(std::uint8_t lines) { link.drive(lines & CalcLine::Idle); }

std::uint8_t SocketLines::lines() { return link.lines(); }

std::uint64_t SocketLines::nowUs() {
  using namespace std::chrono;
  return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Short pauses (bit timing) spin: a sleep would overshoot them several times.
void SocketLines::pause(std::uint64_t us) {
  if (us >= 200) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return;
  }
  const std::uint64_t until = nowUs() + us;
  while (nowUs() < until) {
  }
}

// Looks at the lines after every received byte, so that a release followed
// at once by a new pull is still seen.
WaitResult SocketLines::waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) {
  std::optional<std::uint64_t> spinUntil;
  for (;;) {
    if (stopping) return WaitResult::Stopped;
    if (condition.met(link.lines())) {
      if (spinUntil && *spinUntil > 0) failedSpins = 0;
      return WaitResult::Met;
    }
    if (woken) return WaitResult::Interrupted;
    const std::uint64_t now = nowUs();
    if (deadlineUs && now >= *deadlineUs) return WaitResult::TimedOut;
    const bool changed = link.pump();
    if (link.refusals() != refusalsTold) {
      refusalsTold = link.refusals();
      if (onNotice) onNotice("turned a second PC away: the link has one already (one PC at a time)");
    }
    if (changed || link.hasPending()) continue;
    if (!spinUntil) {
      spinUntil = waitsWithoutSpin > 0 ? 0 : now + LookAgainUs;
      if (waitsWithoutSpin > 0) --waitsWithoutSpin;
    }
    if (now < *spinUntil) continue;
    if (*spinUntil > 0) {
      // The spin ended without the answer.
      failedSpins = std::min(failedSpins + 1, 8u);
      waitsWithoutSpin = std::min((1u << failedSpins) - 1, MostWaitsWithoutSpin);
      spinUntil = 0;
    }
    int timeoutMs = -1;
    if (deadlineUs) timeoutMs = int((*deadlineUs - now + 999) / 1000);
    if (timeoutMs > 100 || timeoutMs < 0) timeoutMs = 100;  // connect retries and accepts
    pollfd fds[2] = {{link.pollFd(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (fds[0].fd < 0) {
      fds[0] = fds[1];
      poll(fds, 1, timeoutMs);
    } else {
      poll(fds, 2, timeoutMs);
    }
  }
}
