#include "platform/host_machine.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/input.h"

namespace {
// The byte handshake polls a status register without pause; once the lines
// have been quiet for a while (PollPacer) a read first waits for news, so an
// idle wait does not burn a core. The longest such wait: keys are looked at
// between reads, so a key press is still seen within a few milliseconds.
constexpr std::chrono::microseconds IdleWaitLimit{2000};

// The kernel stretches every sleep of this thread by its timer slack, 50 us
// by default: a 50 us nap of an idle wait on hardware would last twice that,
// and a 1 ms pause 1.07 ms. Link operations run on the thread that builds
// the machine.
void UseTightTimerSlack() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

std::function<void(int, int)>& CursorHandler() {
  static std::function<void(int, int)> handler;
  return handler;
}
}  // namespace

HostMachine::HostMachine(std::vector<PortSlot> ports, DeviceMaker maker, PollPacer::Now now)
    : map(std::move(ports)), makeDevice(std::move(maker)), clock(std::move(now)) {
  UseTightTimerSlack();
  if (!makeDevice)
    makeDevice = [](const PortSlot& slot) { return MakePortDevice(slot.kind, slot.device); };
  for (const PortSlot& port : map) {
    slots.push_back(Slot{port, nullptr, {}, {}, -1, PollPacer(clock)});
    enterInBiosTable(port);
  }
}

HostMachine::~HostMachine() = default;

void HostMachine::enterInBiosTable(const PortSlot& port) {
  std::size_t index = (port.kind == SlotKind::Serial ? 0 : 8) + 2 * (port.number - 1);
  biosTable[index] = std::uint8_t(port.base & 0xFF);
  biosTable[index + 1] = std::uint8_t(port.base >> 8);
}

void HostMachine::replacePorts(std::vector<PortSlot> ports) {
  std::vector<Slot> next;
  biosTable = {};
  for (const PortSlot& port : ports) {
    auto same = std::find_if(slots.begin(), slots.end(), [&](const Slot& slot) { return slot.where == port; });
    if (same != slots.end()) {
      next.push_back(std::move(*same));
    } else {
      next.push_back(Slot{port, nullptr, {}, {}, -1, PollPacer(clock)});
    }
    enterInBiosTable(port);
  }
  // The devices of the slots left behind close here.
  slots = std::move(next);
  map = std::move(ports);
}

void HostMachine::closePort(std::uint16_t port) {
  Slot* slot = slotFor(port);
  if (!slot) return;
  slot->device.reset();
  slot->error.clear();
  slot->openFailure.clear();
  slot->failedInUse = false;
  slot->lastStatus = -1;
}

// The slot whose drive or status register is at this address, else the
// slot whose range holds it.
HostMachine::Slot* HostMachine::slotFor(std::uint16_t port) {
  for (Slot& slot : slots) {
    unsigned base = slot.where.base;
    if (port == base + DriveRegister(slot.where.kind) || port == base + StatusRegister(slot.where.kind))
      return &slot;
  }
  for (Slot& slot : slots)
    if (port >= slot.where.base && port <= slot.where.base + 7u) return &slot;
  return nullptr;
}

PortDevice& HostMachine::device(Slot& slot) {
  if (!slot.device) {
    slot.device = makeDevice(slot.where);
    slot.openFailure.clear();
    if (std::string error = slot.device->open(); !error.empty()) {
      slot.openFailure = error;
      slot.error = std::move(error);
      slot.device = std::make_unique<UnpluggedCable>(slot.where.kind);
    } else if (auto* cable = dynamic_cast<ByteCable*>(slot.device.get())) {
      slot.error = cable->takeMessage();
    }
  }
  return *slot.device;
}

ByteCable* HostMachine::byteCable(std::uint16_t port) {
  Slot* slot = slotFor(port);
  if (!slot || !IsByteCableDevice(slot->where.device)) return nullptr;
  return dynamic_cast<ByteCable*>(&device(*slot));
}

// A failed transfer is a device failure in use: its reason waits for
// takePortFailure. The cable itself opens again at its next transfer.
CableByte HostMachine::noted(std::uint16_t port, CableByte result) {
  if (result != CableByte::Failed) return result;
  if (Slot* slot = slotFor(port))
    if (auto* cable = dynamic_cast<ByteCable*>(slot->device.get()))
      if (std::string why = cable->takeMessage(); failure.empty()) failure = std::move(why);
  return result;
}

bool HostMachine::isByteCable(std::uint16_t port) {
  Slot* slot = slotFor(port);
  return slot && IsByteCableDevice(slot->where.device);
}

// A byte cable that could not be opened moves nothing: a transfer on it
// fails at once with the reason, rather than give its bytes to nobody.
CableByte HostMachine::unopened(std::uint16_t port) {
  if (Slot* slot = slotFor(port); slot && failure.empty())
    failure = slot->openFailure.empty() ? "The cable in this port is not open." : slot->openFailure;
  return CableByte::Failed;
}

CableByte HostMachine::sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) {
  ByteCable* cable = byteCable(port);
  if (!cable) return unopened(port);
  return noted(port, cable->sendByte(byte, std::chrono::milliseconds(waitMs)));
}

CableByte HostMachine::receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) {
  ByteCable* cable = byteCable(port);
  if (!cable) return unopened(port);
  return noted(port, cable->receiveByte(byte, std::chrono::milliseconds(waitMs)));
}

void HostMachine::discardCableQueues(std::uint16_t port) {
  if (ByteCable* cable = byteCable(port)) cable->discardQueues();
}

// A device that failed is closed at once (its lines released as far as it
// still can) and the slot reads as a cable with nothing attached.
void HostMachine::noticeFailure(Slot& slot) {
  if (failure.empty()) failure = slot.device->failure();
  slot.device = std::make_unique<UnpluggedCable>(slot.where.kind);
  slot.failedInUse = true;
}

void HostMachine::portWrite(std::uint16_t port, std::uint8_t value) {
  Slot* slot = slotFor(port);
  if (!slot) return;
  PortDevice& dev = device(*slot);
  dev.writeRegister(port - slot->where.base, value);
  if (!dev.failure().empty()) noticeFailure(*slot);
  slot->pacer.activity();
}

std::uint8_t HostMachine::portRead(std::uint16_t port) {
  Slot* slot = slotFor(port);
  if (!slot) return 0xFF;
  unsigned offset = port - slot->where.base;
  PortDevice& dev = device(*slot);
  if (offset != StatusRegister(slot->where.kind)) return dev.readRegister(offset);
  if (slot->pacer.sleepBeforeRead()) dev.idleWait(IdleWaitLimit);
  std::uint8_t value = dev.readRegister(offset);
  if (!dev.failure().empty()) {
    noticeFailure(*slot);
    value = slot->device->readRegister(offset);
  }
  if (value == slot->lastStatus) {
    slot->pacer.quietRead();
  } else {
    slot->lastStatus = value;
    slot->pacer.activity();
  }
  return value;
}

std::uint16_t HostMachine::readBiosWord(std::uint32_t address) {
  auto byteAt = [this](std::uint32_t a) -> std::uint16_t {
    return a >= 0x400 && a < 0x410 ? biosTable[a - 0x400] : 0;
  };
  return std::uint16_t(byteAt(address) | (byteAt(address + 1) << 8));
}

bool HostMachine::keyWaiting() { return KeyQueued(); }

KeyCode HostMachine::readKey() {
  // Mouse and resize events waiting ahead of the key are kept, in order,
  // while the queue is emptied so that the input pump is asked for more.
  std::vector<InputEvent> held;
  for (;;) {
    if (auto key = TakeQueuedKey()) {
      std::vector<InputEvent> rest;
      while (auto event = TakeInput()) rest.push_back(*event);
      for (const InputEvent& event : held) PushInput(event);
      for (const InputEvent& event : rest) PushInput(event);
      return *key;
    }
    while (auto event = TakeInput()) held.push_back(*event);
    // No pump, or one that returned empty-handed: look again shortly.
    if (!WaitInput(-1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The packet pauses after data bytes add up over a transfer: the timer
// sleeps (with the tight slack set when the machine was built) and spins out
// the end.
void HostMachine::delayMs(unsigned ms) { pauseTimer.pause(std::chrono::milliseconds(ms)); }

std::uint64_t HostMachine::nowMs() {
  return std::uint64_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void HostMachine::setVideoMode(std::uint8_t mode) { HostFrameBuffer().setMode(mode); }

void HostMachine::putFramePixel(int x, int y, std::uint8_t colour) { HostFrameBuffer().put(x, y, colour); }

void HostMachine::setFrameCaption(const std::string& text) { HostFrameBuffer().caption = text; }

void HostMachine::setTextCursor(int newColumn, int newRow) {
  column = newColumn;
  row = newRow;
  if (CursorHandler()) CursorHandler()(column, row);
}

void HostMachine::exitProgram(int code) { std::exit(code); }

std::string HostMachine::takePortError(std::uint16_t port) {
  for (Slot& slot : slots)
    if (port >= slot.where.base && port <= slot.where.base + 7u && !slot.error.empty())
      return std::exchange(slot.error, std::string());
  return {};
}

std::string HostMachine::openPort(std::uint16_t port) {
  Slot* slot = slotFor(port);
  if (!slot) return {};
  if (slot->failedInUse) {
    // Its failure not told yet is why this command cannot start; the next
    // one opens the device again.
    if (!failure.empty()) return std::exchange(failure, std::string());
    slot->device.reset();
    slot->failedInUse = false;
  } else if (!slot->openFailure.empty()) {
    slot->device.reset();
  }
  PortDevice& dev = device(*slot);
  std::string why = slot->openFailure.empty() ? dev.ready() : slot->openFailure;
  // Told by the command from here on.
  if (!slot->openFailure.empty()) slot->error.clear();
  return why;
}

std::string HostMachine::takePortFailure() { return std::exchange(failure, std::string()); }

HostMachine& StartHostMachine(std::vector<PortSlot> slots) {
  static HostMachine machine(std::move(slots));
  UseMachine(machine);
  return machine;
}

FrameBuffer& HostFrameBuffer() {
  static FrameBuffer frame;
  return frame;
}

void SetTextCursorHandler(std::function<void(int column, int row)> handler) {
  CursorHandler() = std::move(handler);
}
