// TI's gray serial cable (GrayLink) on a tty: a small controller in the
// cable runs the line handshake and talks to the PC in bytes at 9600 baud,
// 8N1, raw, with no flow control. DTR and RTS power it.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/devices/port_device.h"
#include "platform/system_console.h"

namespace {
using Clock = std::chrono::steady_clock;

// One byte at 9600 baud, 8N1 (10 bits), and how many the tty may hold
// unsent.
constexpr std::chrono::microseconds ByteTime{1042};
constexpr int MaxUnsentBytes = 4;

// Unix98 pseudo-terminal slaves: the virtual TI-85's GrayLink front, which
// has no modem lines and needs no power.
bool IsPseudoTerminal(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
         major(info.st_rdev) <= 143;
}

class GrayLinkCable : public ByteCable {
 public:
  GrayLinkCable(SlotKind kind, std::string path, std::chrono::milliseconds powerUp, CableClock now)
      : ByteCable(kind), path(std::move(path)), powerUp(powerUp), now(now) {}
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
    // From here on every byte the cable gives is read at once and stamped,
    // so that a command can tell a live offer from an abandoned one.
    stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0) return fail(OpenFailure(path, errno, "dialout"));
    reader = std::thread([this] { readAll(); });
    if (!warning.empty()) lastFailure = warning;
    return {};
  }

  // A byte goes to the tty only while its UART has at most a few bytes
  // left to send: at 9600 baud each takes about a millisecond, and what the
  // tty holds is what an abort has to drop and what a cable that cannot
  // take more would hold the PC back with.
  CableByte sendByte(std::uint8_t byte, std::chrono::milliseconds wait) override {
    if (!reopen()) return CableByte::Failed;
    if (std::string why = readFailure(); !why.empty()) return lost(why);
    const Clock::time_point deadline = Clock::now() + wait;
    while (unsentBytes() >= MaxUnsentBytes) {
      if (Clock::now() >= deadline) return CableByte::Waiting;
      std::this_thread::sleep_for(std::min<Clock::duration>(ByteTime, deadline - Clock::now()));
    }
    for (;;) {
      ssize_t n = ::write(fd, &byte, 1);
      if (n == 1) {
        lineFree = std::max(lineFree, Clock::now()) + ByteTime;
        return CableByte::Done;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) return lost(std::strerror(errno));
      if (!awaitReady(POLLOUT, deadline)) return lostOrWaiting();
    }
  }

  CableByte receiveByte(std::uint8_t& byte, std::chrono::milliseconds wait) override {
    if (!reopen()) return CableByte::Failed;
    std::unique_lock<std::mutex> hold(lock);
    arrived.wait_for(hold, wait, [this] { return !received.empty() || !failure.empty(); });
    if (!received.empty()) {
      byte = received.front().byte;
      received.pop_front();
      return CableByte::Done;
    }
    if (failure.empty()) return CableByte::Waiting;
    const std::string why = failure;
    hold.unlock();
    return lost(why);
  }

  // After a failure the port opens again here, so that a command starts
  // only on a cable that is there. Bytes that came in while no command
  // listened are kept while the calculator may still wait for an answer to
  // them (an offer made just before the command), older ones are dropped.
  // A hang-up seen meanwhile fails the command at once.
  std::string ready() override {
    if (fd < 0) return open();
    if (std::string why = readFailure(); !why.empty()) {
      lost(why);
      return std::exchange(lastFailure, std::string());
    }
    std::lock_guard<std::mutex> hold(lock);
    const Clock::time_point oldest = now() - GrayLinkKeepsBytes;
    while (!received.empty() && received.front().at < oldest) received.pop_front();
    return {};
  }

  // The tty still holds the few bytes its UART has not shifted out yet:
  // they must not reach the calculator after an abort. The lock keeps the
  // reader from adding bytes it read before the flush.
  void discardQueues() override {
    std::lock_guard<std::mutex> hold(lock);
    if (fd >= 0) ::tcflush(fd, TCIOFLUSH);
    lineFree = Clock::now();
    received.clear();
  }

  std::string takeMessage() override { return std::exchange(lastFailure, std::string()); }

 private:
  // What the tty still has to send: its output queue as the driver counts
  // it, or as many bytes as a 9600-baud UART cannot have sent yet since
  // they were written, whichever is more (a pseudo-terminal counts none,
  // and no driver counts what is in the UART itself).
  int unsentBytes() const {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
    const Clock::duration left = lineFree - Clock::now();
    const int onTheLine = left.count() > 0 ? int((left + ByteTime - Clock::duration(1)) / ByteTime) : 0;
    return std::max(queued, onTheLine);
  }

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

  // The reader's loop: waits for bytes or for the stop, and ends on a
  // hang-up or an error, which the next transfer reports.
  void readAll() {
    for (;;) {
      pollfd entries[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
      if (::poll(entries, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return stopReading(std::strerror(errno));
      }
      if (entries[1].revents) return;
      if (entries[0].revents == 0) continue;
      std::lock_guard<std::mutex> hold(lock);
      std::uint8_t buffer[256];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        const Clock::time_point at = now();
        for (ssize_t i = 0; i < n; ++i) received.push_back({buffer[i], at});
        arrived.notify_all();
        continue;
      }
      // A tty whose far side hung up reads 0 at once: not a quiet cable.
      // While the kernel is still hanging it up, a read fails with EIO.
      if (n == 0 || errno == EIO) return stopReadingLocked("its port hung up");
      if (errno != EAGAIN && errno != EINTR) return stopReadingLocked(std::strerror(errno));
      if (entries[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return stopReadingLocked("its port hung up");
    }
  }
  void stopReading(const std::string& why) {
    std::lock_guard<std::mutex> hold(lock);
    stopReadingLocked(why);
  }
  void stopReadingLocked(const std::string& why) {
    failure = why;
    arrived.notify_all();
  }
  std::string readFailure() {
    std::lock_guard<std::mutex> hold(lock);
    return failure;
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
    if (reader.joinable()) {
      ::eventfd_write(stopFd, 1);
      reader.join();
    }
    if (stopFd >= 0) ::close(stopFd);
    stopFd = -1;
    if (fd >= 0) ::close(fd);
    fd = -1;
    received.clear();
    failure.clear();
  }

  std::string path;
  std::chrono::milliseconds powerUp;
  int fd = -1;
  // When the UART will have sent every byte written so far, at 9600 baud.
  Clock::time_point lineFree;
  bool warned = false;
  std::string hangUp;
  std::string lastFailure;
  CableClock now;
  // The reader thread, stopped through stopFd before the port closes.
  int stopFd = -1;
  std::thread reader;
  // What the reader took from the tty, with when; and why it stopped
  // (a hang-up, an error), empty while it reads.
  struct Arrival {
    std::uint8_t byte;
    Clock::time_point at;
  };
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<Arrival> received;
  std::string failure;
};
}  // namespace

std::unique_ptr<ByteCable> MakeGrayLink(SlotKind kind, const std::string& path, std::chrono::milliseconds powerUp,
                                        CableClock now) {
  return std::make_unique<GrayLinkCable>(kind, path, powerUp, now);
}
