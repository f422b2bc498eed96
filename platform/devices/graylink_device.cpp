// TI's gray serial cable (GrayLink) on a tty: a small controller in the
// cable runs the line handshake and talks to the PC in bytes at 9600 baud,
// 8N1, raw, with no flow control. DTR and RTS power it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/devices/port_device.h"
#include "platform/port_map.h"

namespace {
using Clock = std::chrono::steady_clock;

// Unix98 pseudo-terminal slaves: the virtual TI-85's GrayLink front, which
// has no modem lines and needs no power.
bool IsPseudoTerminal(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
         major(info.st_rdev) <= 143;
}

class GrayLinkCable : public ByteCable {
 public:
  GrayLinkCable(SlotKind kind, std::string path, std::chrono::milliseconds powerUp)
      : ByteCable(kind), path(std::move(path)), powerUp(powerUp) {}
  ~GrayLinkCable() override { closePort(); }

  std::string open() override {
    closePort();
    // Even when named in the port map, the system console is never touched.
    if (IsSystemConsole(path, ""))
      return "Cannot open " + path + ": it is the system console. Choose another serial port.";
    // O_NONBLOCK: no wait for a carrier; reads and writes wait in poll.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenFailure(path, errno, "dialout");
    if (!::isatty(fd)) return fail("Cannot open " + path + ": it is not a serial port. Name the GrayLink's tty.");
    // Keeps a second program (a modem manager, another Tessaro) from
    // interleaving its bytes; not every driver offers it.
    ::ioctl(fd, TIOCEXCL);
    termios settings {};
    if (::tcgetattr(fd, &settings) != 0) return fail(OpenFailure(path, errno, "dialout"));
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~tcflag_t(CRTSCTS | CSTOPB | PARENB | CSIZE | HUPCL);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) return fail(OpenFailure(path, errno, "dialout"));
    // DTR and RTS on power the cable. Some adapters cannot switch them;
    // the cable may still get its power, so this is only said, once.
    std::string warning;
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && !IsPseudoTerminal(fd) && !warned) {
      warned = true;
      warning = "The GrayLink's port " + path + " cannot switch DTR and RTS on (" + std::strerror(errno) +
                "), and the cable takes its power from them. If it does not answer, try another serial "
                "adapter.";
    }
    // The cable's controller starts up when its power comes on, and what it
    // sends meanwhile is noise: wait, then drop everything in both queues.
    if (powerUp.count() > 0) std::this_thread::sleep_for(powerUp);
    ::tcflush(fd, TCIOFLUSH);
    pending.clear();
    taken = 0;
    if (!warning.empty()) lastFailure = warning;
    return {};
  }

  CableByte sendByte(std::uint8_t byte, std::chrono::milliseconds wait) override {
    if (!reopen()) return CableByte::Failed;
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
      ssize_t n = ::write(fd, &byte, 1);
      if (n == 1) return CableByte::Done;
      if (n < 0 && errno != EAGAIN && errno != EINTR) return lost(std::strerror(errno));
      if (!awaitReady(POLLOUT, deadline)) return lostOrWaiting();
    }
  }

  CableByte receiveByte(std::uint8_t& byte, std::chrono::milliseconds wait) override {
    if (taken < pending.size()) {
      byte = pending[taken++];
      return CableByte::Done;
    }
    if (!reopen()) return CableByte::Failed;
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
      std::uint8_t buffer[256];
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        pending.assign(buffer + 1, buffer + n);
        taken = 0;
        byte = buffer[0];
        return CableByte::Done;
      }
      // A tty whose far side hung up reads 0 at once: not a quiet cable.
      if (n == 0) return lost("its port hung up");
      if (errno != EAGAIN && errno != EINTR) return lost(std::strerror(errno));
      if (!awaitReady(POLLIN, deadline)) return lostOrWaiting();
    }
  }

  // After a failure the port opens again here, so that a command starts
  // only on a cable that is there.
  std::string ready() override { return fd >= 0 ? std::string() : open(); }

  // The tty's output queue holds what the UART has not shifted out yet, at
  // 9600 baud about a byte a millisecond: a whole packet handed over may
  // still be on its way when the user aborts.
  void discardQueues() override {
    if (fd >= 0) ::tcflush(fd, TCIOFLUSH);
    pending.clear();
    taken = 0;
  }

  std::string takeMessage() override { return std::exchange(lastFailure, std::string()); }

 private:
  // After a failure the next transfer opens the port again (an adapter
  // plugged back in).
  bool reopen() {
    if (fd >= 0) return true;
    if (std::string why = open(); !why.empty()) {
      lastFailure = why;
      return false;
    }
    return true;
  }

  // Polls until the port is ready for `events` or the deadline (on the
  // monotonic clock) passes; false when it did not become ready, with
  // `hungUp` set when the port hung up or failed.
  bool awaitReady(short events, Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd entry{fd, events, 0};
      int n = ::poll(&entry, 1, left.count() > 0 ? int(left.count()) : 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        hangUp = std::strerror(errno);
        return false;
      }
      if (entry.revents & events) return true;
      if (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        hangUp = "its port hung up";
        return false;
      }
      if (left.count() <= 0) return false;
    }
  }

  CableByte lostOrWaiting() {
    if (hangUp.empty()) return CableByte::Waiting;
    return lost(std::exchange(hangUp, std::string()));
  }

  CableByte lost(const std::string& why) {
    lastFailure = "Lost the GrayLink on " + path + ": " + why +
                  ". Check that the cable and its serial adapter are still plugged in.";
    closePort();
    return CableByte::Failed;
  }

  std::string fail(std::string message) {
    closePort();
    return message;
  }

  void closePort() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  std::string path;
  std::chrono::milliseconds powerUp;
  int fd = -1;
  bool warned = false;
  std::string hangUp;
  std::string lastFailure;
  std::vector<std::uint8_t> pending;  // read ahead of the caller
  std::size_t taken = 0;
};
}  // namespace

std::unique_ptr<ByteCable> MakeGrayLink(SlotKind kind, const std::string& path, std::chrono::milliseconds powerUp) {
  return std::make_unique<GrayLinkCable>(kind, path, powerUp);
}
