// The PC's link port slots (LPT1..LPT4, COM1..COM4) and the Linux device
// behind each: taken from TESSARO_PORTS when it is set (even empty), else
// discovered from /dev, /sys and /proc without opening anything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Parses a TESSARO_PORTS value. `root` prefixes every system path read for
// default bases (tests pass a fake tree; the program passes ""). On a
// malformed value returns none and sets `error` to one line naming the bad
// entry.
std::optional<std::vector<PortSlot>> ParsePortMap(std::string_view text, const std::string& root,
                                                  std::string& error);

// Finds the link ports of this machine under `root`: /dev/parport0..3 that
// exist, then /dev/ttyS0..31 with a UART, /dev/ttyUSB*, /dev/ttyACM*, then
// the SilverLinks plugged in (sysfs USB devices 0451:e001), four of each
// kind at most, never a system console. Only looks; opens nothing.
std::vector<PortSlot> DiscoverPorts(const std::string& root);

// True when a tty device is a system console of the kernel (/dev/console, a
// name in root/proc/consoles or a console= of root/proc/cmdline), by its own
// name, by the device its symlinks lead to, or, for a device node, by its
// device number (another node of a console's device). Opens nothing.
bool IsSystemConsole(const std::string& device, const std::string& root);

// A USB device's place as lsusb shows it: bus and device number.
struct UsbAddress {
  unsigned bus = 0;
  unsigned device = 0;
  auto operator<=>(const UsbAddress&) const = default;
};

// "BUS-DEVICE" of silverlink:BUS-DEVICE, each a number of 1..999.
std::optional<UsbAddress> ParseUsbAddress(std::string_view text);

// The slots of this run: parsed from `value` (the TESSARO_PORTS text, null
// when unset) or discovered.
std::optional<std::vector<PortSlot>> ChoosePortSlots(const char* value, const std::string& root,
                                                     std::string& error);
