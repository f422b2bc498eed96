// The USB side of the SilverLink, behind a seam: the cable's byte layer
// (silverlink_device.cpp) talks to this interface, which the program
// fills with libusb and tests with a script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/devices/usb_address.h"

enum class UsbStatus {
  Ok,
  Timeout,   // nothing more within the time; `transferred` may still be > 0
  Stall,     // the endpoint halted
  NoDevice,  // unplugged
  Error,     // anything else
};

struct UsbResult {
  UsbStatus status = UsbStatus::Ok;
  std::size_t transferred = 0;
};

class UsbTransport {
 public:
  virtual ~UsbTransport() = default;
  // Finds the SilverLink (the first 0451:e001, or the one at `address`),
  // opens it, sets configuration 1, claims interface 0 and clears the
  // halts of both bulk endpoints. Empty on success, else what to tell the
  // user (no cable, a cable in boot mode, a calculator on its own USB
  // port, no permission, busy).
  virtual std::string open(const std::optional<UsbAddress>& address) = 0;
  virtual void close() = 0;
  // One bulk transfer each; a read asks for `length` bytes, a multiple of
  // the endpoint's packet size.
  virtual UsbResult bulkWrite(const std::uint8_t* data, std::size_t length, unsigned timeoutMs) = 0;
  virtual UsbResult bulkRead(std::uint8_t* data, std::size_t length, unsigned timeoutMs) = 0;
  virtual void clearHalts() = 0;
  // "USB bus 1 device 4", once open, for messages.
  virtual std::string where() const = 0;
};

// The one real transport, through libusb-1.0, loaded from this file at the
// first open; an open fails with the reason where it cannot be loaded.
std::unique_ptr<UsbTransport> MakeLibusbTransport(const char* library = "libusb-1.0.so.0");
