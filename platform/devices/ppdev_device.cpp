// A parallel port through Linux ppdev (/dev/parportN): the data register
// drives the lines, the status register's paper-out (bit 5) and select
// (bit 4) pins read them.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/devices/port_device.h"
#include "platform/signal_lines.h"

namespace {
class PpdevDevice : public LineDevice {
 public:
  PpdevDevice(SlotKind kind, std::string path) : LineDevice(kind), path(std::move(path)) {}
  // The lines are left released: the data register keeps its last value
  // after the port is let go.
  ~PpdevDevice() override {
    if (fd < 0) return;
    ForgetLinesOnSignalExit(LineRelease::ParallelData, fd);
    unsigned char idle = LinkLine::Both;
    ::ioctl(fd, PPWDATA, &idle);
    ::ioctl(fd, PPRELEASE);
    ::close(fd);
  }

  std::string open() override {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return OpenFailure(path, errno, "lp");
    std::string why;
    if (::ioctl(fd, PPCLAIM) != 0) {
      why = errno == EBUSY ? "Cannot open " + path + ": " + std::strerror(EBUSY) +
                                 ". Another program holds the port, perhaps the printer driver lp or CUPS: "
                                 "stop it, then try again."
                           : OpenFailure(path, errno, "lp");
    } else {
      // The data register holds whatever was written last, perhaps a
      // printer's byte that pulls both lines: start released.
      unsigned char idle = LinkLine::Both;
      if (::ioctl(fd, PPWDATA, &idle) == 0) {
        // A signal that ends the program releases them too.
        ReleaseLinesOnSignalExit(LineRelease::ParallelData, fd);
        return {};
      }
      why = OpenFailure(path, errno, "lp");
      ::ioctl(fd, PPRELEASE);
    }
    ::close(fd);
    fd = -1;
    return why;
  }

 protected:
  void setLines(std::uint8_t lines) override {
    unsigned char data = lines;
    if (::ioctl(fd, PPWDATA, &data) != 0) fail(path, errno);
  }
  // Only the two pins of the cable; BUSY (bit 7, inverted by the port) and
  // the other pins mean nothing here.
  std::uint8_t lineStatus() override {
    unsigned char status = 0;
    if (::ioctl(fd, PPRSTATUS, &status) != 0) {
      fail(path, errno);
      return 0;
    }
    return status & (LineBits::A | LineBits::B);
  }

 private:
  std::string path;
  int fd = -1;
};
}  // namespace

std::unique_ptr<PortDevice> MakePpdevDevice(SlotKind kind, const std::string& path) {
  return std::make_unique<PpdevDevice>(kind, path);
}
