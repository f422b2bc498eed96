// The machine services on a Linux PC: link port registers routed to the
// devices of the port map, the BIOS port table built from it, keys from the
// shared input queue, a real-time delay, a frame buffer for mode 0x13 that
// the terminal backend shows, and the text cursor.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/port_device.h"
#include "platform/frame_buffer.h"
#include "platform/machine.h"
#include "platform/pause_timer.h"
#include "platform/poll_pacer.h"
#include "platform/port_map.h"

class HostMachine : public Machine {
 public:
  using DeviceMaker = std::function<std::unique_ptr<PortDevice>(const PortSlot&)>;

  // Opens nothing yet: each slot's device opens at the first access to the
  // slot's registers. Without a maker the port map's device is used. The
  // clock paces the status polls (tests give a virtual one).
  explicit HostMachine(std::vector<PortSlot> slots, DeviceMaker makeDevice = {},
                       PollPacer::Now clock = PollPacer::Clock::now);
  ~HostMachine() override;

  const std::vector<PortSlot>& portSlots() const { return map; }
  // A new port map for the rest of the run: a slot that stays exactly as it
  // was keeps its device open; every other device is closed now, its lines
  // released, and the new slots open at their first access.
  void replacePorts(std::vector<PortSlot> ports);
  // Closes the device of the slot that owns this address now (its lines
  // released); its next access opens it again.
  void closePort(std::uint16_t port);
  int cursorColumn() const { return column; }
  int cursorRow() const { return row; }

  // An address no slot owns reads 0xFF and ignores writes. A slot owns its
  // base up to base + 7.
  void portWrite(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t portRead(std::uint16_t port) override;
  std::uint16_t readBiosWord(std::uint32_t address) override;
  bool keyWaiting() override;
  KeyCode readKey() override;
  void delayMs(unsigned ms) override;
  std::uint64_t nowMs() override;
  void setVideoMode(std::uint8_t mode) override;
  void putFramePixel(int x, int y, std::uint8_t colour) override;
  void setFrameCaption(const std::string& text) override;
  void setTextCursor(int column, int row) override;
  [[noreturn]] void exitProgram(int code) override;
  std::string openPort(std::uint16_t port) override;
  std::string takePortError(std::uint16_t port) override;
  bool isByteCable(std::uint16_t port) override;
  CableByte sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) override;
  CableByte receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) override;
  void discardCableQueues(std::uint16_t port) override;
  bool portFailed() override { return !failure.empty(); }
  std::string takePortFailure() override;

 private:
  struct Slot {
    PortSlot where;
    std::unique_ptr<PortDevice> device;  // null until first access
    std::string error;                   // what its opening said, until taken
    std::string openFailure;             // why it failed to open, until opened again
    int lastStatus = -1;
    PollPacer pacer;
    bool failedInUse = false;  // device replaced by an unplugged cable
  };

  Slot* slotFor(std::uint16_t port);
  void enterInBiosTable(const PortSlot& port);
  PortDevice& device(Slot& slot);
  // The slot's byte cable, opened; null when the slot holds none or its
  // cable could not be opened (a cable with nothing attached).
  ByteCable* byteCable(std::uint16_t port);
  CableByte noted(std::uint16_t port, CableByte result);
  CableByte unopened(std::uint16_t port);
  void noticeFailure(Slot& slot);

  std::vector<PortSlot> map;
  std::vector<Slot> slots;
  DeviceMaker makeDevice;
  PollPacer::Now clock;
  PauseTimer pauseTimer{PauseTimer::Clock::now, SleepUntilMonotonic};
  std::string failure;  // a device's failure in use, until taken
  std::array<std::uint8_t, 16> biosTable{};  // 0x400..0x40F
  int column = 0;
  int row = 0;
};

// Builds the one host machine with these ports (the run's settings,
// platform/link_settings.h) and makes it the current machine.
HostMachine& StartHostMachine(std::vector<PortSlot> slots);

// The frame buffer that SetVideoMode and PutFramePixel draw into.
FrameBuffer& HostFrameBuffer();

// Called with every SetTextCursor position; the terminal backend installs it.
void SetTextCursorHandler(std::function<void(int column, int row)> handler);
