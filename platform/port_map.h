// The PC's link port slots (LPT1..LPT4, COM1..COM4) and the Linux device
// behind each: a port map in the syntax of TESSARO_PORTS, or the ports
// discovered from /dev, /sys and /proc without opening anything. Which of
// them a run uses is decided in platform/link_settings.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/devices/port_device.h"

struct PortSlot {
  SlotKind kind = SlotKind::Parallel;
  int number = 1;      // 1..4
  std::string device;  // as in TESSARO_PORTS: "/dev/parport0", "io:0x378", "virtual:/tmp/x", "silverlink:1-4"
  std::uint16_t base = 0;
  bool operator==(const PortSlot&) const = default;
};

// The classic base of a slot: LPT1 0x378, LPT2 0x278, LPT3 0x3bc, LPT4 0x2bc,
// COM1 0x3f8, COM2 0x2f8, COM3 0x3e8, COM4 0x2e8.
std::uint16_t ClassicBase(SlotKind kind, int number);

// "LPT1", "COM3".
std::string SlotName(SlotKind kind, int number);

// An entry as messages quote it: in double quotes, control characters as
// \xNN, so that a message stays one line and sends a terminal only text.
std::string QuotedText(std::string_view entry);

// "LPT1".."LPT4", "COM1".."COM4", in any case; none for anything else.
std::optional<std::pair<SlotKind, int>> ParseSlotName(std::string_view text);

// Parses a port map in the syntax of TESSARO_PORTS. `root` prefixes every
// system path read for default bases (tests pass a fake tree; the program
// passes ""). On a malformed value returns none and sets `error` to one
// line naming the bad entry after `name`, the map's own name ("TESSARO_PORTS
// entry ...", "ports entry ..." for the settings file).
std::optional<std::vector<PortSlot>> ParsePortMap(std::string_view text, const std::string& root,
                                                  std::string& error, std::string_view name = "TESSARO_PORTS");

// The slots as a port map that ParsePortMap reads back to the same slots:
// SLOT=DEVICE, with @BASE where the base is not the device's default (a
// base of 0 stands for the default).
std::string PortMapText(const std::vector<PortSlot>& slots, const std::string& root);

// Whether a port map DEVICE text names a byte cable ("graylink:TTY",
// "silverlink", "silverlink:BUS-DEVICE").
bool IsByteCableDevice(const std::string& device);

// The device that a port map DEVICE text names (already checked by the port
// map parser), for a slot of this kind. Opens nothing.
std::unique_ptr<PortDevice> MakePortDevice(SlotKind kind, const std::string& device);

// What kind of cable a slot's device gives: "parallel cable", "serial
// cable" (the two lines on the modem lines), "GrayLink", "SilverLink" or
// "virtual link".
std::string CableKindText(SlotKind kind, const std::string& device);

// A link device of this machine, as a port map names it.
struct FoundDevice {
  SlotKind kind;       // the kind of slot it goes in
  std::string device;  // "/dev/parport0", "/dev/ttyUSB0", "silverlink:1-4"
  std::string what;    // "parallel port", "serial port", "USB serial" (an adapter), "SilverLink"
  bool operator==(const FoundDevice&) const = default;
};

// Every link device under `root`, in the order discovery takes them:
// /dev/parport0..3 that exist, /dev/ttyS0..31 with a UART, /dev/ttyUSB*,
// /dev/ttyACM*, then the SilverLinks plugged in (sysfs USB devices
// 0451:e001) by bus and device; never a system console. Only looks; opens
// nothing.
std::vector<FoundDevice> FindLinkDevices(const std::string& root);

// The link ports of this machine under `root`: the devices FindLinkDevices
// finds, in its order, four of each slot kind at most, each with its real
// base or a free classic one. Only looks; opens nothing.
std::vector<PortSlot> DiscoverPorts(const std::string& root);
