/*
 * Passes each free function on to the one Machine installed through UseMachine, so callers need no
 * reference to it. CurrentMachine looks the machine up anew at every call, so one installed later
 * takes over from the next call on. UseMachine has to run before the other functions here; until
 * then they end the program with a message on stderr.
 */
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Borrowed, so the machine must outlive the last call made through it, or another must be
// installed first.
Machine* current = nullptr;
}

void UseMachine(Machine& machine) { current = &machine; }

Machine& CurrentMachine() {
  // abort runs no static destructors or atexit handlers, so no cleanup code gets to call back in
  // here while there is no machine.
  if (!current) {
    std::fputs("tessaro: no machine layer installed\n", stderr);
    std::abort();
  }
  return *current;
}

void PortWrite(std::uint16_t port, std::uint8_t value) { CurrentMachine().portWrite(port, value); }
std::uint8_t PortRead(std::uint16_t port) { return CurrentMachine().portRead(port); }
std::uint16_t ReadBiosWord(std::uint32_t address) { return CurrentMachine().readBiosWord(address); }
bool KeyWaiting() { return CurrentMachine().keyWaiting(); }
KeyCode ReadKey() { return CurrentMachine().readKey(); }
void DelayMs(unsigned ms) { CurrentMachine().delayMs(ms); }
std::uint64_t NowMs() { return CurrentMachine().nowMs(); }
void SetVideoMode(std::uint8_t mode) { CurrentMachine().setVideoMode(mode); }
void PutFramePixel(int x, int y, std::uint8_t colour) { CurrentMachine().putFramePixel(x, y, colour); }
void SetFrameCaption(const std::string& text) { CurrentMachine().setFrameCaption(text); }
void SetTextCursor(int column, int row) { CurrentMachine().setTextCursor(column, row); }
void ExitProgram(int code) {
  CurrentMachine().exitProgram(code);
  std::abort();  // a machine's exitProgram never returns
}
std::string TakePortError(std::uint16_t port) { return CurrentMachine().takePortError(port); }
std::string OpenPort(std::uint16_t port) { return CurrentMachine().openPort(port); }
bool IsByteCable(std::uint16_t port) { return CurrentMachine().isByteCable(port); }
CableByte SendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) {
  return CurrentMachine().sendCableByte(port, byte, waitMs);
}
CableByte ReceiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) {
  return CurrentMachine().receiveCableByte(port, byte, waitMs);
}
void DiscardCableQueues(std::uint16_t port) { CurrentMachine().discardCableQueues(port); }
bool PortFailed() { return CurrentMachine().portFailed(); }
std::string TakePortFailure() { return CurrentMachine().takePortFailure(); }
