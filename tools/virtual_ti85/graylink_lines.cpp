#include "tools/virtual_ti85/graylink_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {
// What a real cable may send while its controller starts: the PC must
// drop it with its flush after opening the port.
constexpr std::uint8_t PowerUpNoise[] = {0x00, 0xFF, 0x85, 0x06, 0xF0};
}  // namespace

GrayLinkLines::~GrayLinkLines() {
  for (int fd : {master, heldSlave, wakeFd})
    if (fd >= 0) ::close(fd);
}

std::string GrayLinkLines::start() {
  wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd < 0) return "cannot make an event descriptor";
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    return std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
  const char* name = ::ptsname(master);
  if (!name) return "cannot name the pseudo-terminal";
  slavePath = name;
  // Raw before anything arrives, so that no byte is echoed back as if the
  // PC had sent it; the PC sets its own mode when it opens the tty.
  termios settings {};
  if (::tcgetattr(master, &settings) == 0) {
    ::cfmakeraw(&settings);
    ::tcsetattr(master, TCSANOW, &settings);
  }
  // Packet mode: the PC's flush of its queues shows as a status byte, so
  // that what its UART would not have sent yet can be dropped.
  int packetMode = 1;
  if (::ioctl(master, TIOCPKT, &packetMode) != 0)
    return std::string("cannot put the pseudo-terminal in packet mode: ") + std::strerror(errno);
  heldSlave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (heldSlave < 0) return "cannot open " + slavePath + ": " + std::strerror(errno);
  (void)!::write(master, PowerUpNoise, sizeof PowerUpNoise);
  return {};
}

void GrayLinkLines::stop() {
  stopping = true;
  std::uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
}

void GrayLinkLines::wake() {
  woken = true;
  std::uint64_t one = 1;
  (void)!::write(wakeFd, &one, sizeof one);
}

void GrayLinkLines::clearWake() {
  woken = false;
  std::uint64_t count;
  while (::read(wakeFd, &count, sizeof count) > 0) {
  }
}

std::uint8_t GrayLinkLines::lines() { return calcDrive & cableDrive; }

std::uint64_t GrayLinkLines::nowUs() {
  using namespace std::chrono;
  return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void GrayLinkLines::pause(std::uint64_t us) {
  if (us >= 200) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return;
  }
  const std::uint64_t until = nowUs() + us;
  while (nowUs() < until) {
  }
}

// A 1 bit starts with line A pulled, a 0 bit with line B; the receiver
// answers on the other line.
void GrayLinkLines::startBit() {
  const bool one = (toCalc.front() >> txBit) & 1;
  cableDrive = one ? CalcLine::B : CalcLine::A;
  phase = Phase::Pulled;
  phaseSinceUs = nowUs();
}

// The controller gives up on a calculator that stopped in the middle of a
// byte, or signalled an error: it lets go of the lines, empties its queue
// and drops the bits of a byte it had not finished. It takes no more bytes
// from the PC until the calculator drives both its lines released again,
// which one that is off or hung never does.
void GrayLinkLines::giveUp() {
  toCalc.clear();
  arrivals.clear();
  txBit = 0;
  rxBit = 0;
  rxValue = 0;
  cableDrive = CalcLine::Idle;
  phase = Phase::Resync;
  phaseSinceUs = nowUs();
  holdPcBack();
}

void GrayLinkLines::answerBit() {
  cableDrive = rxOne ? CalcLine::A : CalcLine::B;
  phase = Phase::Answered;
  phaseSinceUs = nowUs();
}

// The cable's reaction to every change of the calculator's drive.
void GrayLinkLines::drive(std::uint8_t newDrive) {
  calcDrive = newDrive & CalcLine::Idle;
  // Both lines pulled by the calculator is its error signal, whatever the
  // cable was doing: the byte under way is lost.
  if (calcDrive == 0 && phase != Phase::Resync) return giveUp();
  switch (phase) {
    case Phase::Ready:
      if (calcDrive == CalcLine::B || calcDrive == CalcLine::A) {
        rxOne = calcDrive == CalcLine::B;  // line A low: a 1 bit
        phase = Phase::Held;
        phaseSinceUs = nowUs();
        if (!queueFull(phaseSinceUs)) answerBit();
      }
      break;
    case Phase::Held:
      // The calculator gave up its bit before the answer.
      if (calcDrive == CalcLine::Idle) phase = Phase::Ready;
      break;
    case Phase::Answered:
      if (calcDrive != CalcLine::Idle) break;
      cableDrive = CalcLine::Idle;
      phase = Phase::Ready;
      phaseSinceUs = nowUs();
      rxValue = std::uint8_t(rxValue | (rxOne ? 1u << rxBit : 0u));
      if (++rxBit == 8) {
        // A PC that does not read loses what no longer fits, as on a real port.
        (void)!::write(master, &rxValue, 1);
        toPcEndUs = std::max(toPcEndUs, nowUs()) + ByteUs;
        rxBit = 0;
        rxValue = 0;
      }
      break;
    case Phase::Pulled: {
      const std::uint8_t answer = cableDrive == CalcLine::B ? CalcLine::B : CalcLine::A;
      if ((calcDrive & answer) != 0) break;
      cableDrive = CalcLine::Idle;
      phase = Phase::Released;
      break;
    }
    case Phase::Released:
      if (calcDrive != CalcLine::Idle) break;
      phase = Phase::Ready;
      phaseSinceUs = nowUs();
      if (++txBit == 8) {
        toCalc.pop_front();
        arrivals.pop_front();
        txBit = 0;
      }
      if (!toCalc.empty() && arrivals.front() <= nowUs()) startBit();
      break;
    case Phase::Resync:
      if (calcDrive == CalcLine::Idle) phase = Phase::Ready;
      break;
  }
  holdPcBack();
}

// The cable's queue towards the calculator is full, or the cable is in
// error: the PC's tty stops sending (its writes wait), as for a UART whose
// far end cannot take more. It sends again once there is room, after any
// flush the PC made meanwhile has been seen.
void GrayLinkLines::holdPcBack() {
  const bool hold = !takesBytes();
  if (hold == pcHeldBack) return;
  if (!hold) takeStatus();
  if (::tcflow(heldSlave, hold ? TCOOFF : TCOON) == 0) pcHeldBack = hold;
}

// A status of the pseudo-terminal waiting to be read, if there is one.
void GrayLinkLines::takeStatus() {
  pollfd entry{master, POLLPRI, 0};
  std::uint8_t status = 0;
  if (::poll(&entry, 1, 0) > 0 && (entry.revents & POLLPRI) && ::read(master, &status, 1) == 1) pcFlushed(status);
}

// What a status says the PC flushed. Its input: what the cable had queued
// for it is gone. Its output: the bytes its UART had not shifted out yet
// never reach the cable. Those still arriving are dropped, and so is what
// the PC wrote while it was held back, which it still held; those that
// arrived (the one the cable is passing on among them) go on.
void GrayLinkLines::pcFlushed(std::uint8_t status) {
  const std::uint64_t now = nowUs();
  if (status & TIOCPKT_FLUSHREAD) toPcEndUs = std::min(toPcEndUs, now);
  if (!(status & TIOCPKT_FLUSHWRITE)) return;
  while (!arrivals.empty() && arrivals.back() > now) {
    toCalc.pop_back();
    arrivals.pop_back();
  }
  fromPcEndUs = std::min(fromPcEndUs, now);
  std::uint8_t held[256];
  while (pcHeldBack && ::read(master, held, sizeof held) > 0) {
  }
}

// Takes what the PC wrote, as much as the queue has room for, waiting at
// most this long for it or for a wake. In packet mode every read starts with
// a status byte: 0 before data, else a status (what the PC flushed). Without
// room only a status is read, so that a flush is still seen.
void GrayLinkLines::readPc(std::uint64_t timeoutUs) {
  const std::size_t room = takesBytes() ? QueueBytes - toCalc.size() : 0;
  pollfd fds[2] = {{master, short(room > 0 ? POLLIN : POLLPRI), 0}, {wakeFd, POLLIN, 0}};
  const timespec timeout{time_t(timeoutUs / 1'000'000), long(timeoutUs % 1'000'000) * 1000};
  if (::ppoll(fds, 2, &timeout, nullptr) <= 0 || !(fds[0].revents & (POLLIN | POLLPRI))) return;
  std::uint8_t buffer[1 + QueueBytes];
  ssize_t n = ::read(master, buffer, 1 + room);
  if (n <= 0) return;
  if (buffer[0] != TIOCPKT_DATA) return pcFlushed(buffer[0]);
  for (ssize_t i = 1; i < n; ++i) {
    fromPcEndUs = std::max(fromPcEndUs, nowUs()) + ByteUs;
    toCalc.push_back(buffer[i]);
    arrivals.push_back(fromPcEndUs);
  }
}

WaitResult GrayLinkLines::waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) {
  for (;;) {
    if (stopping) return WaitResult::Stopped;
    if (condition.met(lines())) return WaitResult::Met;
    if (woken) return WaitResult::Interrupted;
    const std::uint64_t now = nowUs();
    if (deadlineUs && now >= *deadlineUs) return WaitResult::TimedOut;
    const bool midByte = phase == Phase::Ready && (rxBit > 0 || txBit > 0);
    const bool stuck = midByte || phase == Phase::Answered || phase == Phase::Pulled || phase == Phase::Released;
    if (stuck && now - phaseSinceUs >= cableTimeoutUs) giveUp();
    holdPcBack();
    std::uint64_t waitUs = 100'000;
    if (stuck) waitUs = std::min(waitUs, phaseSinceUs + cableTimeoutUs - now);
    if (phase == Phase::Held) {
      if (!queueFull(now)) {
        answerBit();
        continue;
      }
      waitUs = toPcEndUs - (QueueBytes - 1) * ByteUs - now;
    }
    if (phase == Phase::Ready && calcDrive == CalcLine::Idle && !toCalc.empty()) {
      if (arrivals.front() <= now) {
        startBit();
        continue;
      }
      waitUs = std::min(waitUs, arrivals.front() - now);
    }
    if (deadlineUs) waitUs = std::min(waitUs, *deadlineUs - now);
    readPc(waitUs);
  }
}
