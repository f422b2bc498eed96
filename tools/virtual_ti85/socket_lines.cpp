#include "tools/virtual_ti85/socket_lines.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
  for (;;) {
    if (stopping) return WaitResult::Stopped;
    if (condition.met(link.lines())) return WaitResult::Met;
    if (woken) return WaitResult::Interrupted;
    const std::uint64_t now = nowUs();
    if (deadlineUs && now >= *deadlineUs) return WaitResult::TimedOut;
    if (link.pump() || link.hasPending()) continue;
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
