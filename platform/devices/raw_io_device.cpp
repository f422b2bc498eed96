// Raw port I/O at a fixed address (needs root): every register of the slot
// is the real one at the same offset, read and written as it is.
#include <cerrno>
#include <thread>

#include "platform/devices/port_device.h"
#include "platform/hex_text.h"
#include "platform/signal_lines.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// The port calls are x86 only; elsewhere the class still compiles and open() returns an
// explanation.
#define TESSARO_HAVE_PORT_IO 1
#endif

namespace {
class RawIoDevice : public PortDevice {
 public:
  RawIoDevice(SlotKind kind, std::uint16_t address) : kind(kind), address(address) {}
  // Only a successful open() registered the release, so only then is there one to forget.
  ~RawIoDevice() override {
    if (usable) ForgetLinesOnSignalExit(LineRelease::RawPort, driveAddress());
  }

  std::string open() override {
    std::string name = "io:" + HexText(address);
#ifdef TESSARO_HAVE_PORT_IO
    // ioperm reaches the first 0x400 ports; beyond them only iopl does.
    int result = address + 8 <= 0x400 ? ::ioperm(address, 8, 1) : ::iopl(3);
    // The sum is an int and cannot wrap: 0x3F8 + 8 is 0x400 and still uses ioperm, 0x3F9 needs
    // iopl.
    if (result == 0) {
      usable = true;
      ReleaseLinesOnSignalExit(LineRelease::RawPort, driveAddress());
      return {};
    }
    // Handled here because OpenFailure() would advise joining a group, which does not grant port
    // access.
    if (errno == EPERM)
      return "Cannot open " + name +
             ": Operation not permitted. Raw port I/O needs root: run the program as root, or use the port's "
             "/dev/parport device.";
    return OpenFailure(name, errno, "root");
#else
    return "Cannot open " + name +
           ": raw port I/O is not available on this machine. Use the port's /dev/parport or tty device.";
#endif
  }

  void writeRegister(unsigned offset, std::uint8_t value) override {
#ifdef TESSARO_HAVE_PORT_IO
    // The offset goes out unchecked: ioperm opened eight ports, so it must stay within 0 to 7.
    if (usable) ::outb(value, std::uint16_t(address + offset));
#else
    (void)offset;
    (void)value;
#endif
  }

  std::uint8_t readRegister(unsigned offset) override {
#ifdef TESSARO_HAVE_PORT_IO
    if (usable) return ::inb(std::uint16_t(address + offset));
#else
    (void)offset;
#endif
    return 0xFF;
  }

  void idleWait(std::chrono::microseconds timeout) override {
    std::this_thread::sleep_for(std::min(timeout, HardwareNap));
  }

 private:
  // A parallel slot at 0x378 gives 0x378, a serial one at 0x3F8 gives 0x3FC.
  int driveAddress() const { return address + int(DriveRegister(kind)); }

  SlotKind kind;
  std::uint16_t address;
  // Guards each port access: without the permission open() obtains, the instruction itself would
  // fault and end the program.
  bool usable = false;
};
}  // namespace

std::unique_ptr<PortDevice> MakeRawIoDevice(SlotKind kind, std::uint16_t address) {
  return std::make_unique<RawIoDevice>(kind, address);
}
