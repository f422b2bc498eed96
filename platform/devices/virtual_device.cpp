// The virtual link cable as a port device: the drive register sends this
// end's drive, each status read applies at most one byte from the far end.
#include "platform/devices/port_device.h"
#include "platform/virtual_link.h"

namespace {
class VirtualDevice : public LineDevice {
 public:
  VirtualDevice(SlotKind kind, VirtualLinkAddress address) : LineDevice(kind), link(std::move(address)) {}

  std::string open() override { return link.start(); }
  void idleWait(std::chrono::microseconds timeout) override { link.waitActivity(timeout); }

 protected:
  // No pump here: a byte applied without a status read could hide a release.
  void setLines(std::uint8_t lines) override { link.drive(lines); }
  std::uint8_t lineStatus() override {
    link.pump();
    return StatusOfLines(link.lines());
  }

 private:
  VirtualLink link;
};
}  // namespace

std::unique_ptr<PortDevice> MakeVirtualDevice(SlotKind kind, const std::string& device) {
  auto address = ParseVirtualLinkDevice(device);
  if (!address) return std::make_unique<UnpluggedCable>(kind);
  return std::make_unique<VirtualDevice>(kind, std::move(*address));
}
