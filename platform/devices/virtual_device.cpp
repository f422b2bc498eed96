// The virtual link cable as a port device: the drive register sends this
// end's drive, each status read applies at most one byte from the far end.
#include "platform/devices/port_device.h"
#include "platform/program_folder.h"
#include "platform/virtual_link.h"

namespace {
// How long a command's start waits for the far end of a TCP link to answer.
constexpr int ConnectLimitMs = 3000;

class VirtualDevice : public LineDevice {
 public:
  VirtualDevice(SlotKind kind, VirtualLinkAddress address) : LineDevice(kind), link(std::move(address)) {}

  std::string open() override { return link.start(); }

  // A connecting end with nobody at the far end would read as a cable with
  // nothing plugged in, which a command cannot tell from a calculator that
  // is slow to answer: it is told instead. A listening end waits for its far
  // end as long as it takes.
  std::string ready() override {
    bool turnedAway = false;
    const std::string why = link.connectNow(ConnectLimitMs, &turnedAway);
    if (why.empty()) return {};
    const VirtualLinkAddress& where = link.address();
    const bool tcp = where.transport == VirtualLinkAddress::Transport::TcpConnect;
    const std::string place = tcp ? where.host + ":" + std::to_string(where.port) : where.path;
    if (turnedAway)
      return "The virtual TI-85 at " + place +
             " is linked to another program already: end that one first, or start another virtual TI-85 for "
             "this one.";
    // The virtual TI-85 that came with this program: the one on the PATH
    // once installed, else the one beside it in its build folder.
    return "No virtual TI-85 at " + place + ": " + why + ". Start " + ProgramCommand("virtual-ti85") + " " +
           (tcp ? "--listen-tcp " + std::to_string(where.port) : "--listen " + where.path) + ".";
  }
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
