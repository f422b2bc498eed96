// The machine that tests run on: a BIOS port table the test sets, a log of
// every port write, link cables whose far ends the test attaches, scripted
// key presses, a virtual clock and a readable frame buffer. Never touches a
// real device and never sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_buffer.h"
#include "platform/link_lines.h"
#include "platform/machine.h"

// The device at the other end of a cable. Drives between the test machine
// and a far end are LinkLine bits.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  // The PC's own drive of the lines changed.
  virtual void pcDriveChanged(std::uint8_t lines) = 0;
  // What the far end drives now. Called once for every status read the PC
  // makes; a far end with several changes pending reports at most one more
  // change per call, so that the PC sees every release.
  virtual std::uint8_t farDrive() = 0;
};

// The far end of a byte cable (GrayLink, SilverLink) on the test machine:
// the bytes the cable has for the PC, and every byte the PC gave it.
struct TestByteCable {
  std::deque<std::uint8_t> toPc;
  std::vector<std::uint8_t> fromPc;
  // Once toPc is empty, a receive fails instead of waiting (the cable
  // unplugged), with this reason for takePortFailure; empty: it waits.
  std::string failure;
  // Runs after each byte the PC sends (a scripted calculator's answer).
  std::function<void(TestByteCable&)> onSend;
  // How often the PC dropped the cable's queues; toPc is emptied each time.
  unsigned discards = 0;
  // Bytes still on their way once toPc is empty, each with the virtual time
  // (ms) it comes in: a receive that may wait takes the first one due within
  // its wait, moving the clock to it, or waits the whole time. Left empty, a
  // receive never moves the clock.
  std::deque<std::pair<std::uint64_t, std::uint8_t>> arriving;
};

// Thrown by exitProgram so that a test can see the exit code.
struct ProgramExited {
  int code;
};

class TestMachine : public Machine {
 public:
  enum class PortKind { Parallel, Serial };
  struct Write {
    std::uint16_t port;
    std::uint8_t value;
    bool operator==(const Write&) const = default;
  };

  TestMachine();
  ~TestMachine() override;

  // BIOS table: slot 1..4; base 0 makes the slot absent.
  void setLpt(int slot, std::uint16_t base);
  void setCom(int slot, std::uint16_t base);
  void setBiosWord(std::uint32_t address, std::uint16_t value);

  // Plugs a cable into the port at this base. farEnd may be null: a cable
  // with nothing at its far end, whose lines show only the PC's own pulls.
  // A port without a cable reads both lines high whatever the PC writes.
  void plugCable(std::uint16_t base, PortKind kind, FarEnd* farEnd = nullptr);
  void unplugCable(std::uint16_t base);
  // Plugs a byte cable into the COM slot at this base. Not owned.
  void plugByteCable(std::uint16_t base, TestByteCable& cable);

  // Every port write in call order, and the values written to one port.
  const std::vector<Write>& writes() const { return writeLog; }
  std::vector<std::uint8_t> writesTo(std::uint16_t port) const;
  void clearWrites() { writeLog.clear(); }
  unsigned statusReads() const { return readCount; }

  // Keys: queued at once, or delivered when KeyWaiting has been asked
  // `polls` more times (a key pressed while the link waits).
  void pushKey(KeyCode key);
  void keyAfterPolls(unsigned polls, KeyCode key);
  unsigned keyPolls() const { return pollCount; }

  // The reason a slot's device cannot be opened: openPort gives it at every
  // command, takePortError once (until openPort gave it); empty: the device
  // opens from now on.
  void setPortError(std::uint16_t base, std::string reason);
  // How often openPort was asked.
  unsigned portOpens() const { return openCount; }
  // The device stops working once `reads` more port reads were made (0: at
  // once): portFailed() holds until takePortFailure gives the reason.
  void failPortAfterReads(unsigned reads, std::string reason);

  // Virtual clock: DelayMs advances it and records the call, and so does
  // every status read by readTimeUs (0 unless set: reads take no time).
  std::uint64_t nowMs() override { return clockUs / 1000; }
  void setReadTimeUs(unsigned us) { readTimeUs = us; }
  const std::vector<unsigned>& delays() const { return delayLog; }
  void clearDelays() { delayLog.clear(); }

  FrameBuffer frame;
  int cursorColumn = 0;
  int cursorRow = 0;

  void portWrite(std::uint16_t port, std::uint8_t value) override;
  std::uint8_t portRead(std::uint16_t port) override;
  std::uint16_t readBiosWord(std::uint32_t address) override;
  bool keyWaiting() override;
  KeyCode readKey() override;
  void delayMs(unsigned ms) override;
  void setVideoMode(std::uint8_t mode) override;
  void putFramePixel(int x, int y, std::uint8_t colour) override;
  void setFrameCaption(const std::string& text) override { frame.caption = text; }
  void setTextCursor(int column, int row) override;
  [[noreturn]] void exitProgram(int code) override;
  std::string openPort(std::uint16_t port) override;
  std::string takePortError(std::uint16_t port) override;
  bool isByteCable(std::uint16_t port) override;
  CableByte sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) override;
  CableByte receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) override;
  void discardCableQueues(std::uint16_t port) override;
  bool portFailed() override { return failAtRead && readCount >= *failAtRead; }
  std::string takePortFailure() override;

 private:
  struct Cable {
    PortKind kind;
    FarEnd* farEnd;
    std::uint8_t pcDrive = LinkLine::Both;
  };
  struct ScriptedKey {
    unsigned atPoll;
    KeyCode key;
  };

  Cable* cableForRegister(std::uint16_t port, bool write);
  void deliverScriptedKeys();

  std::map<std::uint32_t, std::uint16_t> bios;
  std::map<std::uint16_t, Cable> cables;
  std::map<std::uint16_t, TestByteCable*> byteCables;
  std::map<std::uint16_t, std::string> portErrors;      // until taken
  std::map<std::uint16_t, std::string> openFailures;  // kept
  std::vector<Write> writeLog;
  std::vector<ScriptedKey> scriptedKeys;
  std::vector<unsigned> delayLog;
  std::uint64_t clockUs = 0;
  unsigned readTimeUs = 0;
  unsigned pollCount = 0;
  unsigned readCount = 0;
  unsigned openCount = 0;
  std::optional<unsigned> failAtRead;
  std::string failure;
};
