// Machine services: the I/O ports of the link cable, the BIOS port table,
// the keyboard, a millisecond delay and clock, the 320x200 graphics frame
// buffer with its caption line, the text cursor and program exit. Every
// other part of the program reaches the machine through these functions
// only. They forward to the Machine in use: the Linux host (host_machine.h)
// or a test machine (test_machine.h). The machine layer (platform/: ports,
// devices, files, timing, keys) is the bottom one and includes nothing of
// the program above it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/keys.h"

// How one byte over a byte cable went: moved, not yet (nothing arrived, or
// no room, within the wait), or the cable failed (its message then waits in
// takePortError).
enum class CableByte { Done, Waiting, Failed };

class Machine {
 public:
  virtual ~Machine() = default;

  virtual void portWrite(std::uint16_t port, std::uint8_t value) = 0;
  virtual std::uint8_t portRead(std::uint16_t port) = 0;
  virtual std::uint16_t readBiosWord(std::uint32_t address) = 0;
  virtual bool keyWaiting() = 0;
  virtual KeyCode readKey() = 0;
  virtual void delayMs(unsigned ms) = 0;
  // Milliseconds from some fixed moment; only differences mean anything.
  virtual std::uint64_t nowMs() = 0;
  virtual void setVideoMode(std::uint8_t mode) = 0;
  virtual void putFramePixel(int x, int y, std::uint8_t colour) = 0;
  // One line of text shown under the graphics picture, as the BIOS writes
  // text in mode 0x13; empty for none. A mode switch clears it.
  virtual void setFrameCaption(const std::string& text) = 0;
  virtual void setTextCursor(int column, int row) = 0;
  [[noreturn]] virtual void exitProgram(int code) = 0;

  // Gets the device behind the slot that owns this address ready for a
  // command that starts now, and gives why it cannot be used, empty when it
  // can. A device that could not be opened, or that stopped working, is
  // opened again here (the adapter may be back, the far end started); a
  // virtual link whose far end cannot be reached says so. Every link command
  // asks it first and fails at once with its reason: until then the device
  // reads as a cable with nothing attached, which no command can tell from a
  // calculator that does not answer.
  virtual std::string openPort(std::uint16_t port) = 0;
  // What opening the device at a register access had to say, the first time
  // it is asked: a warning (a GrayLink that cannot switch its power lines),
  // or why it could not be opened when no openPort told that yet. Empty
  // otherwise.
  virtual std::string takePortError(std::uint16_t port) = 0;

  // A byte cable (GrayLink, SilverLink) in the slot that owns this address:
  // the cable runs the line handshake itself and moves whole bytes, which
  // these send and receive, each waiting at most waitMs. A failure leaves
  // its reason for takePortFailure. Every machine must answer them: one
  // that wraps another passes them on.
  virtual bool isByteCable(std::uint16_t port) = 0;
  virtual CableByte sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) = 0;
  virtual CableByte receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) = 0;
  // Drops whatever the byte cable still holds in either direction: bytes
  // handed to it and not yet sent to the calculator, and bytes received and
  // not yet read. An aborted transfer must not go on without the PC.
  virtual void discardCableQueues(std::uint16_t port) = 0;

  // A device that stopped working while in use (an adapter unplugged, an
  // I/O error): true until takePortFailure gives the reason. The device then
  // reads as a cable with nothing attached, and opens again at the first
  // status read after its reason was taken. Asked after every status read
  // that a link wait makes, so it must be cheap.
  virtual bool portFailed() = 0;
  virtual std::string takePortFailure() = 0;
};

// Makes this machine the one the functions below use. Not owned.
void UseMachine(Machine& machine);
Machine& CurrentMachine();

void PortWrite(std::uint16_t port, std::uint8_t value);
std::uint8_t PortRead(std::uint16_t port);
std::uint16_t ReadBiosWord(std::uint32_t address);
bool KeyWaiting();
KeyCode ReadKey();
void DelayMs(unsigned ms);
std::uint64_t NowMs();
void SetVideoMode(std::uint8_t mode);
void PutFramePixel(int x, int y, std::uint8_t colour);
void SetFrameCaption(const std::string& text);
void SetTextCursor(int column, int row);
[[noreturn]] void ExitProgram(int code);
std::string OpenPort(std::uint16_t port);
std::string TakePortError(std::uint16_t port);
bool IsByteCable(std::uint16_t port);
CableByte SendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs);
CableByte ReceiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs);
void DiscardCableQueues(std::uint16_t port);
bool PortFailed();
std::string TakePortFailure();

// BIOS data area addresses of the port tables.
constexpr std::uint32_t BiosComTable = 0x400;  // COM1..COM4, one word each
constexpr std::uint32_t BiosLptTable = 0x408;  // LPT1..LPT4
