// A serial port's modem lines through a Linux tty: DTR drives line A, RTS
// line B; DSR reads line A, CTS line B. Of the tty's settings only HUPCL is
// changed (cleared, so that closing it leaves DTR and RTS released).
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/devices/port_device.h"
#include "platform/signal_lines.h"
#include "platform/system_console.h"

namespace {
constexpr int BothOutputs = TIOCM_DTR | TIOCM_RTS;

class TtyDevice : public LineDevice {
 public:
  TtyDevice(SlotKind kind, std::string path) : LineDevice(kind), path(std::move(path)) {}
  ~TtyDevice() override {
    if (fd < 0) return;
    ForgetLinesOnSignalExit(LineRelease::ModemLines, fd);
    int released = BothOutputs;
    ::ioctl(fd, TIOCMBIS, &released);
    ::close(fd);
  }

  std::string open() override {
    // Even when named in the port map, the system console's lines are never moved.
    if (IsSystemConsole(path, "")) return "Cannot open " + path + ": it is the system console. Choose another serial port.";
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return OpenFailure(path, errno, "dialout");
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
      int error = errno;
      ::close(fd);
      fd = -1;
      if (error == ENOTTY || error == EINVAL)
        return "Cannot open " + path + ": " + std::strerror(error) +
               ". This serial device has no modem lines (DTR, RTS, DSR, CTS), so it cannot drive the link cable: "
               "use a serial port or adapter that has them.";
      return OpenFailure(path, error, "dialout");
    }
    // With HUPCL set (the usual default) the last close of the tty would
    // pull both lines low.
    termios settings {};
    if (::tcgetattr(fd, &settings) == 0 && (settings.c_cflag & HUPCL)) {
      settings.c_cflag &= ~tcflag_t(HUPCL);
      ::tcsetattr(fd, TCSANOW, &settings);
    }
    // A signal that ends the program releases DTR and RTS too.
    ReleaseLinesOnSignalExit(LineRelease::ModemLines, fd);
    return {};
  }

 protected:
  void setLines(std::uint8_t lines) override {
    int released = ((lines & 1) ? TIOCM_DTR : 0) | ((lines & 2) ? TIOCM_RTS : 0);
    int pulled = BothOutputs & ~released;
    if (released && ::ioctl(fd, TIOCMBIS, &released) != 0) return fail(path, errno);
    if (pulled && ::ioctl(fd, TIOCMBIC, &pulled) != 0) fail(path, errno);
  }
  std::uint8_t lineStatus() override {
    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
      fail(path, errno);
      return 0;
    }
    return std::uint8_t(((bits & TIOCM_DSR) ? LineBits::A : 0) | ((bits & TIOCM_CTS) ? LineBits::B : 0));
  }

 private:
  std::string path;
  int fd = -1;
};
}  // namespace

std::unique_ptr<PortDevice> MakeTtyDevice(SlotKind kind, const std::string& path) {
  return std::make_unique<TtyDevice>(kind, path);
}
