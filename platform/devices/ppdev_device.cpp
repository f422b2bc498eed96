// A parallel port through Linux ppdev (/dev/parportN): the data register
// drives the lines, the status register's paper-out (bit 5) and select
// (bit 4) pins read them.
#include <cerrno>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/devices/port_device.h"

namespace {
class PpdevDevice : public LineDevice {
 public:
  PpdevDevice(SlotKind kind, std::string path) : LineDevice(kind), path(std::move(path)) {}
  ~PpdevDevice() override {
    if (fd < 0) return;
    ::ioctl(fd, PPRELEASE);
    ::close(fd);
  }

  std::string open() override {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return OpenFailure(path, errno, "lp");
    if (::ioctl(fd, PPCLAIM) != 0) {
      int error = errno;
      ::close(fd);
      fd = -1;
      return OpenFailure(path, error, "lp");
    }
    return {};
  }

 protected:
  void setLines(std::uint8_t lines) override {
    unsigned char data = lines;
    ::ioctl(fd, PPWDATA, &data);
  }
  // Only the two pins of the cable; BUSY (bit 7, inverted by the port) and
  // the other pins mean nothing here.
  std::uint8_t lineStatus() override {
    unsigned char status = 0;
    if (::ioctl(fd, PPRSTATUS, &status) != 0) return 0;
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
