// TI's USB cable (SilverLink, TI-GRAPH LINK USB, 0451:e001): a controller
// in the cable runs the line handshake, the PC moves bytes over two bulk
// endpoints. Reads always ask for whole packets (32 bytes, or a multiple)
// and keep what they got beyond the byte asked for: a shorter read could
// lose the rest of a packet.
#include <chrono>
#include <utility>

#include "platform/devices/port_device.h"
#include "platform/devices/silverlink_cable.h"

namespace {
using Clock = std::chrono::steady_clock;

// Two packets of 32 bytes per read.
constexpr std::size_t ReadSize = 64;
// The drain after opening: what the cable still held from before.
constexpr unsigned DrainMs = 20;
constexpr int MaxDrainReads = 64;
// Far more than a calculator left alone sends.
constexpr int MaxStaleBytes = 1'000'000;

class SilverLinkCable : public ByteCable {
 public:
  SilverLinkCable(SlotKind kind, std::optional<UsbAddress> address, std::unique_ptr<UsbTransport> usb)
      : ByteCable(kind), address(address), usb(std::move(usb)) {}
  ~SilverLinkCable() override { usb->close(); }

  std::string open() override {
    usb->close();
    opened = false;
    filled = taken = 0;
    if (std::string why = usb->open(address); !why.empty()) return why;
    opened = true;
    for (int read = 0; read < MaxDrainReads; ++read) {
      UsbResult r = usb->bulkRead(buffer, ReadSize, DrainMs);
      if (r.status != UsbStatus::Ok && r.status != UsbStatus::Timeout) break;
      if (r.status == UsbStatus::Timeout && r.transferred == 0) break;
    }
    return {};
  }

  CableByte receiveByte(std::uint8_t& byte, std::chrono::milliseconds wait) override {
    if (taken < filled) {
      byte = buffer[taken++];
      return CableByte::Done;
    }
    if (!reopen()) return CableByte::Failed;
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
      UsbResult r = usb->bulkRead(buffer, ReadSize, TimeoutMs(deadline));
      if (r.transferred > 0) {
        filled = std::min(r.transferred, ReadSize);
        taken = 1;
        byte = buffer[0];
        return CableByte::Done;
      }
      // A read may complete with nothing in it while the calculator takes
      // its time: read again until the wait is over.
      if (r.status == UsbStatus::Ok && Clock::now() < deadline) continue;
      if (r.status == UsbStatus::Ok || r.status == UsbStatus::Timeout) return CableByte::Waiting;
      return failed(r.status);
    }
  }

  // One byte per transfer, never an empty one.
  CableByte sendByte(std::uint8_t byte, std::chrono::milliseconds wait) override {
    if (!reopen()) return CableByte::Failed;
    UsbResult r = usb->bulkWrite(&byte, 1, TimeoutMs(Clock::now() + wait));
    if (r.transferred == 1) return CableByte::Done;
    if (r.status == UsbStatus::Ok || r.status == UsbStatus::Timeout) return CableByte::Waiting;
    return failed(r.status);
  }

  // Bytes the cable took while no command listened (an offer given up, the
  // end of a transfer broken off) belong to no command: read past them.
  std::string ready() override {
    if (!opened) return open();
    std::uint8_t byte = 0;
    for (int read = 0; read < MaxStaleBytes; ++read) {
      const CableByte got = receiveByte(byte, std::chrono::milliseconds(0));
      if (got == CableByte::Failed) return takeMessage();
      if (got != CableByte::Done) break;
    }
    return {};
  }

  // Every write is one synchronous transfer of one byte, finished (or
  // cancelled at its time-out) before it returns: nothing of the PC's waits
  // on the USB side. What was read ahead is dropped.
  void discardQueues() override { filled = taken = 0; }

  std::string takeMessage() override { return std::exchange(message, std::string()); }

 private:
  // libusb takes a time-out of 0 as no limit: at least 1 ms.
  static unsigned TimeoutMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 1 ? unsigned(left) : 1u;
  }

  // After a failure the next transfer opens the cable again: a halt
  // survives a reset, only a new open clears it.
  bool reopen() {
    if (opened) return true;
    if (std::string why = open(); !why.empty()) {
      message = why;
      return false;
    }
    return true;
  }

  CableByte failed(UsbStatus status) {
    const std::string cable = "the SilverLink (" + usb->where() + ")";
    switch (status) {
      case UsbStatus::NoDevice:
        message = "Lost " + cable + ": it was unplugged in the middle of a transfer. Plug it in again, then try again.";
        break;
      case UsbStatus::Stall:
        usb->clearHalts();
        message = "The transfer stopped: " + cable + " halted it. The cable has been reset: try again.";
        break;
      default:
        message = "The transfer stopped: a USB transfer of " + cable +
                  " failed. Unplug the cable and plug it in again, then try again.";
        break;
    }
    usb->close();
    opened = false;
    filled = taken = 0;
    return CableByte::Failed;
  }

  std::optional<UsbAddress> address;
  std::unique_ptr<UsbTransport> usb;
  bool opened = false;
  std::string message;
  std::uint8_t buffer[ReadSize] = {};
  std::size_t filled = 0, taken = 0;
};
}  // namespace

std::unique_ptr<ByteCable> MakeSilverLinkCable(SlotKind kind, std::optional<UsbAddress> address,
                                               std::unique_ptr<UsbTransport> usb) {
  return std::make_unique<SilverLinkCable>(kind, address, std::move(usb));
}

std::unique_ptr<ByteCable> MakeSilverLink(SlotKind kind, const std::string& address) {
  return MakeSilverLinkCable(kind, address.empty() ? std::nullopt : ParseUsbAddress(address),
                             MakeLibusbTransport());
}
