// A scripted calculator at the far end of a test machine's cable: it plays
// the calculator's side of the two-line handshake, one byte at a time, and
// follows a script of steps in order ("send these bytes", "receive n bytes").
// When the script is done it keeps receiving whatever the PC sends. It moves
// in step with the PC's status reads, so every run is the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/test_machine.h"
#include "platform/virtual_link.h"

class ByteFarEnd : public FarEnd {
 public:
  // Script steps, done in the order they were added.
  ByteFarEnd& send(std::vector<std::uint8_t> bytes);
  ByteFarEnd& receive(std::size_t count);

  // Status reads the far end lets pass before each change of its lines
  // (0: it answers at the first read, so the PC never polls).
  void setLatency(unsigned reads) { latency = reads; }
  // After this many bits in either direction the far end stops moving its
  // lines: a calculator that no longer answers.
  void stallAfterBits(std::size_t bits) { stallAt = bits; }

  // Every byte received from the PC, in order, and the bits moved either way.
  const std::vector<std::uint8_t>& received() const { return got; }
  std::size_t bitsMoved() const { return bits; }
  // Bytes of the send steps that went out completely.
  std::size_t sentCount() const { return sent; }
  // True when every step of the script is done and no bit is under way.
  bool scriptDone() const { return steps.empty() && phase == Phase::Ready; }

  void pcDriveChanged(std::uint8_t lines) override;
  std::uint8_t farDrive() override;

 private:
  enum class Phase {
    Ready,       // lines released, no bit under way
    Answered,    // the PC sends a bit; we pull the other line until it releases
    Pulled,      // we send a bit; our line is low until the PC answers
    Released,    // we released; waiting for the PC to release its answer
  };
  struct Step {
    bool sending;
    std::vector<std::uint8_t> bytes;  // sending: what is left to send
    std::size_t count = 0;            // receiving: bytes still expected
  };

  void bitReceived(bool one);
  void bitSent();
  bool step();

  std::deque<Step> steps;
  std::vector<std::uint8_t> got;
  std::uint8_t pc = LinkLine::Both;
  std::uint8_t drive = LinkLine::Both;
  Phase phase = Phase::Ready;
  bool bitOne = false;
  unsigned rxBits = 0, rxValue = 0;
  unsigned txBit = 0;
  unsigned latency = 0, wait = 0;
  std::size_t bits = 0;
  std::size_t sent = 0;
  std::size_t stallAt = SIZE_MAX;
};

// Wire bytes of a packet with data: ids, length, data, checksum (the sum of
// the data, little-endian).
std::vector<std::uint8_t> PacketBytes(std::uint8_t machineId, std::uint8_t commandId,
                                      const std::vector<std::uint8_t>& data);
// Wire bytes of a header alone (a reply, or a header-only packet).
std::vector<std::uint8_t> HeaderBytes(std::uint8_t machineId, std::uint8_t commandId,
                                      std::uint16_t length = 0);

// Runs a far end (a ByteFarEnd, say) at the other end of a virtual link
// cable, in a thread of its own, for tests and benchmarks against the host
// machine. The far end is touched only by that thread until stop() returns.
class VirtualLinkFarEnd {
 public:
  // Listens or connects at once; error() tells why listening failed.
  VirtualLinkFarEnd(VirtualLinkAddress address, FarEnd& farEnd);
  ~VirtualLinkFarEnd() { stop(); }
  VirtualLinkFarEnd(const VirtualLinkFarEnd&) = delete;
  VirtualLinkFarEnd& operator=(const VirtualLinkFarEnd&) = delete;

  const std::string& error() const { return startError; }
  bool connected() const { return isConnected; }
  // Ends the thread; the far end may be read afterwards.
  void stop();

 private:
  void run();
  VirtualLink link;
  FarEnd& far;
  std::string startError;
  std::atomic<bool> stopping{false};
  std::atomic<bool> isConnected{false};
  std::thread worker;
};
