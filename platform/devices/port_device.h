// One Linux device behind a link port slot, seen as the slot's registers by
// offset from its base. Each kind of device lives in its own file here and is
// picked by the DEVICE text of the port map.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/link_lines.h"
#include "platform/machine.h"

enum class SlotKind { Parallel, Serial };

// Where the cable lines appear, whatever the device: the drive register
// (LinkLine bits; 1 releases) and the status register (LineBits).
constexpr unsigned DriveRegister(SlotKind kind) { return kind == SlotKind::Parallel ? 0 : 4; }
constexpr unsigned StatusRegister(SlotKind kind) { return kind == SlotKind::Parallel ? 1 : 6; }

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  // Opens the device; a message for the user when it cannot ("Cannot open
  // /dev/parport0: Permission denied. Add your user to the group lp."),
  // empty on success.
  virtual std::string open() = 0;
  virtual void writeRegister(unsigned offset, std::uint8_t value) = 0;
  virtual std::uint8_t readRegister(unsigned offset) = 0;
  // Waits at most `timeout` for something that may change the status
  // register: a socket wakes at once on news, hardware can only nap.
  virtual void idleWait(std::chrono::microseconds timeout) = 0;
  // Asked as a command starts, on a device that opened: gets back what was
  // lost since (a cable's port, the far end of a virtual link) and gives why
  // the device cannot be used now, empty when it can.
  virtual std::string ready() { return {}; }

  // Why the open device stopped working (a call on it failed: an adapter
  // unplugged, an I/O error); empty while it works. The machine then stops
  // using it.
  const std::string& failure() const { return failureText; }

 protected:
  // Records the first failure: "Lost PATH: reason." and what to do.
  void fail(const std::string& path, int error);

 private:
  std::string failureText;
};

// A cable that runs the line handshake itself (GrayLink, SilverLink): the
// PC moves whole bytes. It has no line registers: its slot's status
// register reads both lines high and writes change nothing.
class ByteCable : public PortDevice {
 public:
  explicit ByteCable(SlotKind kind) : kind(kind) {}
  std::uint8_t readRegister(unsigned offset) override {
    return offset == StatusRegister(kind) ? LineBits::Both : 0xFF;
  }
  void writeRegister(unsigned, std::uint8_t) override {}
  void idleWait(std::chrono::microseconds timeout) override;

  // Each waits at most `wait` for room or for a byte. After Failed the
  // next transfer opens the cable again.
  virtual CableByte sendByte(std::uint8_t byte, std::chrono::milliseconds wait) = 0;
  virtual CableByte receiveByte(std::uint8_t& byte, std::chrono::milliseconds wait) = 0;
  // Drops what is queued in both directions and not yet moved: bytes not
  // yet sent to the calculator, bytes received and not yet taken.
  virtual void discardQueues() = 0;
  // What the user must be told, once: why the last transfer failed, or a
  // warning from a successful open; empty when nothing.
  virtual std::string takeMessage() = 0;

 private:
  SlotKind kind;
};

// A device whose only registers are the two of the cable lines. Reading the
// drive register gives back what was last written; other offsets read 0xFF
// and ignore writes.
class LineDevice : public PortDevice {
 public:
  explicit LineDevice(SlotKind kind) : kind(kind) {}
  void writeRegister(unsigned offset, std::uint8_t value) override;
  std::uint8_t readRegister(unsigned offset) override;
  void idleWait(std::chrono::microseconds timeout) override;

 protected:
  // The PC's own drive of the lines (bit 0 A, bit 1 B; 1 released).
  virtual void setLines(std::uint8_t lines) = 0;
  // The status register bits of the lines as they are now.
  virtual std::uint8_t lineStatus() = 0;

 private:
  SlotKind kind;
  std::uint8_t lastWritten = 0xFF;
};

// A cable with nothing at its far end: the lines show only the PC's own
// pulls. Stands in for a device that could not be opened.
class UnpluggedCable : public LineDevice {
 public:
  using LineDevice::LineDevice;
  std::string open() override { return {}; }

 protected:
  void setLines(std::uint8_t lines) override { drive = lines & 3; }
  std::uint8_t lineStatus() override { return StatusOfLines(drive); }

 private:
  std::uint8_t drive = 3;
};

// How long hardware naps in an idle wait: short enough to see a line change
// within about 100 microseconds.
constexpr std::chrono::microseconds HardwareNap{50};

// One factory per device kind; each opens nothing until open().
std::unique_ptr<PortDevice> MakePpdevDevice(SlotKind kind, const std::string& path);
std::unique_ptr<PortDevice> MakeTtyDevice(SlotKind kind, const std::string& path);
std::unique_ptr<PortDevice> MakeRawIoDevice(SlotKind kind, std::uint16_t address);
std::unique_ptr<PortDevice> MakeVirtualDevice(SlotKind kind, const std::string& device);
// How long a GrayLink gets to power up from DTR and RTS before the flush.
constexpr std::chrono::milliseconds GrayLinkPowerUp{250};
// How long a byte the GrayLink took while no command listened is kept for
// the next command: a calculator gives up on an unanswered packet after
// about this long, so an older byte belongs to an offer it abandoned.
constexpr std::chrono::milliseconds GrayLinkKeepsBytes{1500};
// The monotonic clock a GrayLink stamps arriving bytes with.
using CableClock = std::chrono::steady_clock::time_point (*)();
std::unique_ptr<ByteCable> MakeGrayLink(SlotKind kind, const std::string& path,
                                        std::chrono::milliseconds powerUp = GrayLinkPowerUp,
                                        CableClock now = &std::chrono::steady_clock::now);
// `address`: "" for the first SilverLink found, else "BUS-DEVICE".
std::unique_ptr<ByteCable> MakeSilverLink(SlotKind kind, const std::string& address);

// "Cannot open PATH: reason." and what to do: when access was denied, the
// group that grants it (the device file's own group, else `fallbackGroup`).
std::string OpenFailure(const std::string& path, int error, const std::string& fallbackGroup);
