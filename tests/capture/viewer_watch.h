// A machine that watches the LCD viewer for a test: every call goes to the
// rig's test machine, and when the viewer waits for its key (the display
// given up) the frame buffer is kept and the user presses `key`. Keys read
// while the display is the kit's are the link's abort keys. It is the
// current machine for its lifetime.
#pragma once

#include <cstdlib>
#include <vector>

#include "platform/test_machine.h"
#include "ui/kit.h"

class ViewerWatch : public Machine {
 public:
  ViewerWatch(TestMachine& machine, KeyCode key) : inner(machine), key(key) { UseMachine(*this); }
  ~ViewerWatch() override { UseMachine(inner); }

  std::vector<FrameBuffer> views;

  KeyCode readKey() override {
    if (!displayActive()) {
      views.push_back(inner.frame);
      inner.pushKey(key);
    }
    return inner.readKey();
  }
  void portWrite(std::uint16_t port, std::uint8_t value) override { inner.portWrite(port, value); }
  std::uint8_t portRead(std::uint16_t port) override { return inner.portRead(port); }
  std::uint16_t readBiosWord(std::uint32_t address) override { return inner.readBiosWord(address); }
  bool keyWaiting() override { return inner.keyWaiting(); }
  void delayMs(unsigned ms) override { inner.delayMs(ms); }
  std::uint64_t nowMs() override { return inner.nowMs(); }
  void setVideoMode(std::uint8_t mode) override { inner.setVideoMode(mode); }
  void putFramePixel(int x, int y, std::uint8_t colour) override { inner.putFramePixel(x, y, colour); }
  void setFrameCaption(const std::string& text) override { inner.setFrameCaption(text); }
  void setTextCursor(int column, int row) override { inner.setTextCursor(column, row); }
  [[noreturn]] void exitProgram(int code) override {
    inner.exitProgram(code);
    std::abort();  // not reached: the test machine throws
  }
  std::string takePortError(std::uint16_t port) override { return inner.takePortError(port); }
  std::string openPort(std::uint16_t port) override { return inner.openPort(port); }
  bool portFailed() override { return inner.portFailed(); }
  std::string takePortFailure() override { return inner.takePortFailure(); }
  bool isByteCable(std::uint16_t port) override { return inner.isByteCable(port); }
  CableByte sendCableByte(std::uint16_t port, std::uint8_t byte, unsigned waitMs) override {
    return inner.sendCableByte(port, byte, waitMs);
  }
  CableByte receiveCableByte(std::uint16_t port, std::uint8_t& byte, unsigned waitMs) override {
    return inner.receiveCableByte(port, byte, waitMs);
  }
  void discardCableQueues(std::uint16_t port) override { inner.discardCableQueues(port); }

 protected:
  TestMachine& inner;

 private:
  KeyCode key;
};

