/*
 * Splits the text at its dash and gives an address only when both halves parse.
 */
#include "platform/devices/usb_address.h"

#include <charconv>

std::optional<unsigned> ParseUsbNumber(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops quietly at the first non-digit, so only the end check refuses "4x".
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 || value > 999)
    return std::nullopt;
  return value;
}

std::optional<UsbAddress> ParseUsbAddress(std::string_view text) {
  std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto bus = ParseUsbNumber(text.substr(0, dash));
  // For "1-4-2" this half is "4-2", which ParseUsbNumber refuses.
  auto device = ParseUsbNumber(text.substr(dash + 1));
  if (!bus || !device) return std::nullopt;
  return UsbAddress{*bus, *device};
}
