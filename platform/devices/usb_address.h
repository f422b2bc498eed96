// A USB device's place as lsusb shows it, which names one SilverLink among
// several: in a port map ("silverlink:1-4") and to the USB transport.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

struct UsbAddress {
  unsigned bus = 0;
  unsigned device = 0;
  auto operator<=>(const UsbAddress&) const = default;
};

// A bus or device number: 1..999 in decimal digits alone.
std::optional<unsigned> ParseUsbNumber(std::string_view text);

// "BUS-DEVICE" of silverlink:BUS-DEVICE, each a number of 1..999.
std::optional<UsbAddress> ParseUsbAddress(std::string_view text);
