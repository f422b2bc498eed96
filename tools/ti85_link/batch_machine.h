// The machine under ti85-link: the host machine, with the keyboard replaced
// by what ends a link job from outside. Ctrl+C or SIGTERM, or the calculator
// silent for longer than the time-out, reads as a key press, so that the
// commands stop exactly as when the user presses a key in the program.
#pragma once

#include <chrono>
#include <csignal>
#include <map>

#include "platform/machine.h"

class BatchMachine : public Machine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BatchMachine(Machine& host) : host(host) {}

  // No limit unless set. The silence counts from now and from every change
  // seen on a status register.
  void setTimeout(std::chrono::milliseconds limit);
  // True once the silence has run past the time-out (and stopped a job).
  bool timedOut() const { return expired; }

  void portWrite(std::uint16_t port, std::uint8_t value) override { host.portWrite(port, value); }
  std::uint8_t portRead(std::uint16_t port) override;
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
  // A byte that moves over a byte cable ends a silence as a line change does.
  bool isByteCable(std::uint16_t port) override { return host.isByteCable(port); }
  CableByte sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) override {
    return moved(host.sendCableByte(port, byte, waitMs));
  }
  CableByte receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) override {
    return moved(host.receiveCableByte(port, byte, waitMs));
  }
  void discardCableQueues(std::uint16_t port) override { host.discardCableQueues(port); }

 private:
  CableByte moved(CableByte result) {
    if (result == CableByte::Done) lastChange = Clock::now();
    return result;
  }

  Machine& host;
  std::chrono::milliseconds limit{0};
  Clock::time_point lastChange = Clock::now();
  std::map<std::uint16_t, std::uint8_t> lastRead;
  bool expired = false;
};

// SIGINT, SIGTERM and SIGHUP (the terminal closed) only note the signal;
// the link job sees it as a key press and ends the ordinary way.
void CatchStopSignals();
// The signal that asked the tool to stop, or 0.
int StopSignal();
