// The machine under ti85-link: the host machine, with the keyboard replaced
// by what ends a link job from outside. Ctrl+C, SIGTERM or a hang-up reads
// as a key press, so that the commands stop exactly as when the user
// presses a key in the program. (The time-out is the link layer's own job
// limit, SetLinkJobLimit.)
#pragma once

#include <csignal>

#include "platform/machine.h"

class BatchMachine : public Machine {
 public:
  explicit BatchMachine(Machine& host) : host(host) {}

  void portWrite(std::uint16_t port, std::uint8_t value) override { host.portWrite(port, value); }
  std::uint8_t portRead(std::uint16_t port) override { return host.portRead(port); }
  std::uint16_t readBiosWord(std::uint32_t address) override { return host.readBiosWord(address); }
  bool keyWaiting() override;
  KeyCode readKey() override;
  void delayMs(unsigned ms) override { host.delayMs(ms); }
  std::uint64_t nowMs() override { return host.nowMs(); }
  void setVideoMode(std::uint8_t mode) override { host.setVideoMode(mode); }
  void putFramePixel(int x, int y, std::uint8_t colour) override { host.putFramePixel(x, y, colour); }
  void setFrameCaption(const std::string& text) override { host.setFrameCaption(text); }
  void setTextCursor(int column, int row) override { host.setTextCursor(column, row); }
  [[noreturn]] void exitProgram(int code) override {
    host.exitProgram(code);
    __builtin_unreachable();
  }
  std::string takePortError(std::uint16_t port) override { return host.takePortError(port); }
  std::string openPort(std::uint16_t port) override { return host.openPort(port); }
  bool portFailed() override { return host.portFailed(); }
  std::string takePortFailure() override { return host.takePortFailure(); }
  bool isByteCable(std::uint16_t port) override { return host.isByteCable(port); }
  CableByte sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) override {
    return host.sendCableByte(port, byte, waitMs);
  }
  CableByte receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) override {
    return host.receiveCableByte(port, byte, waitMs);
  }
  void discardCableQueues(std::uint16_t port) override { host.discardCableQueues(port); }

 private:
  Machine& host;
};

// SIGINT, SIGTERM and SIGHUP (the terminal closed) only note the signal;
// the link job sees it as a key press and ends the ordinary way.
void CatchStopSignals();
// The signal that asked the tool to stop, or 0.
int StopSignal();
