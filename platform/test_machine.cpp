#include "platform/test_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/input.h"

// The key queue outlives the machine, so it is emptied at both ends to keep one test's keys out of
// the next.
TestMachine::TestMachine() { ClearInput(); }
TestMachine::~TestMachine() { ClearInput(); }

void TestMachine::setLpt(int slot, std::uint16_t base) {
  // Entries are two bytes apart and slots count from 1: slot 3 lies 4 bytes into the table.
  setBiosWord(BiosLptTable + 2 * (slot - 1), base);
}
void TestMachine::setCom(int slot, std::uint16_t base) {
  setBiosWord(BiosComTable + 2 * (slot - 1), base);
}
void TestMachine::setBiosWord(std::uint32_t address, std::uint16_t value) { bios[address] = value; }

void TestMachine::plugCable(std::uint16_t base, PortKind kind, FarEnd* farEnd) {
  // Replaces a cable already at this base, and the PC's drive starts again with both lines
  // released.
  cables[base] = Cable{kind, farEnd};
}
void TestMachine::unplugCable(std::uint16_t base) {
  cables.erase(base);
  byteCables.erase(base);
}

void TestMachine::plugByteCable(std::uint16_t base, TestByteCable& cable) { byteCables[base] = &cable; }

bool TestMachine::isByteCable(std::uint16_t port) { return byteCables.count(port) != 0; }

CableByte TestMachine::sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned) {
  auto it = byteCables.find(port);
  if (it == byteCables.end()) return CableByte::Failed;
  it->second->fromPc.push_back(byte);
  // Runs after the byte is in fromPc, so the callback can look at all bytes so far and queue its
  // answer in toPc.
  if (it->second->onSend) it->second->onSend(*it->second);
  return CableByte::Done;
}

CableByte TestMachine::receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) {
  auto it = byteCables.find(port);
  if (it == byteCables.end()) return CableByte::Failed;
  TestByteCable& cable = *it->second;
  if (cable.toPc.empty() && !cable.arriving.empty()) {
    const std::uint64_t due = cable.arriving.front().first;
    if (due > nowMs() + waitMs) {
      clockUs += std::uint64_t(waitMs) * 1000;
      return CableByte::Waiting;
    }
    if (due > nowMs()) clockUs = due * 1000;
    byte = cable.arriving.front().second;
    cable.arriving.pop_front();
    return CableByte::Done;
  }
  if (cable.toPc.empty()) {
    if (cable.failure.empty()) return CableByte::Waiting;
    failPortAfterReads(0, cable.failure);
    return CableByte::Failed;
  }
  byte = cable.toPc.front();
  cable.toPc.pop_front();
  return CableByte::Done;
}

void TestMachine::discardCableQueues(std::uint16_t port) {
  auto it = byteCables.find(port);
  if (it == byteCables.end()) return;
  ++it->second->discards;
  it->second->toPc.clear();
}

std::vector<std::uint8_t> TestMachine::writesTo(std::uint16_t port) const {
  std::vector<std::uint8_t> values;
  for (const Write& w : writeLog)
    if (w.port == port) values.push_back(w.value);
  return values;
}

void TestMachine::pushKey(KeyCode key) { PushKey(key); }

void TestMachine::keyAfterPolls(unsigned polls, KeyCode key) {
  scriptedKeys.push_back({pollCount + polls, key});
}

void TestMachine::setPortError(std::uint16_t base, std::string reason) {
  if (reason.empty()) {
    openFailures.erase(base);
    portErrors.erase(base);
    return;
  }
  // Copied here and moved below; the other order would store an empty reason.
  openFailures[base] = reason;
  portErrors[base] = std::move(reason);
}

// The cable whose drive register (write) or status register (read) is at
// this address: LPT data at base, status at base+1; COM modem control at
// base+4, modem status at base+6.
TestMachine::Cable* TestMachine::cableForRegister(std::uint16_t port, bool write) {
  for (auto& [base, cable] : cables) {
    // A parallel cable at 0x378 matches writes to 0x378 and reads of 0x379; a serial one at 0x3f8
    // matches writes to 0x3fc and reads of 0x3fe.
    std::uint16_t offset = cable.kind == PortKind::Parallel ? (write ? 0 : 1) : (write ? 4 : 6);
    if (port == base + offset) return &cable;
  }
  return nullptr;
}

void TestMachine::portWrite(std::uint16_t port, std::uint8_t value) {
  writeLog.push_back({port, value});
  if (Cable* cable = cableForRegister(port, true)) {
    std::uint8_t drive = value & LinkLine::Both;
    // The far end hears of changes only; writing the same drive again is logged but does not
    // advance a scripted far end.
    if (drive != cable->pcDrive) {
      cable->pcDrive = drive;
      if (cable->farEnd) cable->farEnd->pcDriveChanged(drive);
    }
  }
}

std::uint8_t TestMachine::portRead(std::uint16_t port) {
  ++readCount;
  clockUs += readTimeUs;
  Cable* cable = cableForRegister(port, false);
  if (!cable) {
    // A port without a cable floats high; an address no slot owns reads 0xFF.
    for (const auto& [address, base] : bios) {
      (void)address;
      if (base != 0 && (port == base + 1 || port == base + 6)) return LineBits::Both;
    }
    return 0xFF;
  }
  std::uint8_t lines = cable->pcDrive;
  // A line stays high only if neither side pulls it, hence the AND of the two drives.
  if (cable->farEnd) lines &= cable->farEnd->farDrive();
  return StatusOfLines(lines);
}

std::uint16_t TestMachine::readBiosWord(std::uint32_t address) {
  auto it = bios.find(address);
  return it == bios.end() ? 0 : it->second;
}

void TestMachine::deliverScriptedKeys() {
  auto due = [this](const ScriptedKey& k) { return k.atPoll <= pollCount; };
  for (const ScriptedKey& k : scriptedKeys)
    if (due(k)) PushKey(k.key);
  scriptedKeys.erase(std::remove_if(scriptedKeys.begin(), scriptedKeys.end(), due),
                     scriptedKeys.end());
}

bool TestMachine::keyWaiting() {
  // Counted before delivery: a key scripted with 3 polls when pollCount is 10 gets atPoll 13 and
  // is reported by the third call from then.
  ++pollCount;
  deliverScriptedKeys();
  return KeyQueued();
}

KeyCode TestMachine::readKey() {
  if (auto key = TakeQueuedKey()) return *key;
  // Waiting for a key that no script will ever press: deliver the next
  // scripted one as if its moment had come, or fail loudly instead of hanging.
  if (!scriptedKeys.empty()) {
    // Takes the entry scripted first, even if another has a lower atPoll; pollCount stays as it
    // is.
    KeyCode key = scriptedKeys.front().key;
    scriptedKeys.erase(scriptedKeys.begin());
    return key;
  }
  std::fputs("TestMachine: ReadKey called with no key pressed or scripted\n", stderr);
  std::abort();
}

void TestMachine::delayMs(unsigned ms) {
  clockUs += std::uint64_t(ms) * 1000;
  delayLog.push_back(ms);
}

void TestMachine::setVideoMode(std::uint8_t mode) { frame.setMode(mode); }
void TestMachine::putFramePixel(int x, int y, std::uint8_t colour) { frame.put(x, y, colour); }

void TestMachine::setTextCursor(int column, int row) {
  cursorColumn = column;
  cursorRow = row;
}

void TestMachine::exitProgram(int code) { throw ProgramExited{code}; }

void TestMachine::failPortAfterReads(unsigned reads, std::string reason) {
  // With 5 reads made and reads = 2, failAtRead becomes 7, so the failure shows once the second
  // further read is done.
  failAtRead = readCount + reads;
  failure = std::move(reason);
}

std::string TestMachine::takePortFailure() {
  if (!portFailed()) return {};
  // Clearing the mark makes the port work again; the reason is handed out once.
  failAtRead.reset();
  return std::exchange(failure, std::string());
}

std::string TestMachine::openPort(std::uint16_t port) {
  ++openCount;
  // A base covers its eight registers: a failure set for 0x3f8 also answers for 0x3fc, up to
  // 0x3ff.
  for (const auto& [base, reason] : openFailures)
    if (port >= base && port < base + 8) {
      // The caller has the reason now, so takePortError must not report it a second time. The
      // entry in openFailures stays and fails the next open too.
      portErrors.erase(base);
      return reason;
    }
  return {};
}

std::string TestMachine::takePortError(std::uint16_t port) {
  for (auto it = portErrors.begin(); it != portErrors.end(); ++it) {
    std::uint16_t base = it->first;
    if (port >= base && port < base + 8) {
      std::string reason = std::move(it->second);
      portErrors.erase(it);
      return reason;
    }
  }
  return {};
}
