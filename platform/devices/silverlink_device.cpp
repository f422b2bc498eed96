// TI's USB cable (SilverLink, TI-GRAPH LINK USB, 0451:e001).
#include "platform/devices/port_device.h"

namespace {
class MissingSilverLink : public ByteCable {
 public:
  using ByteCable::ByteCable;
  std::string open() override { return "Cannot open the SilverLink: USB cables are not supported yet."; }
  CableByte sendByte(std::uint8_t, std::chrono::milliseconds) override { return CableByte::Failed; }
  CableByte receiveByte(std::uint8_t&, std::chrono::milliseconds) override { return CableByte::Failed; }
  std::string takeMessage() override { return open(); }
};
}  // namespace

std::unique_ptr<ByteCable> MakeSilverLink(SlotKind kind, const std::string&) {
  return std::make_unique<MissingSilverLink>(kind);
}
