// A scripted calculator at the far end of a test machine's cable: it plays
// the calculator's side of the two-line handshake, one byte at a time, and
// follows a script of steps in order ("send these bytes", "receive n bytes").
// When the script is done it keeps receiving whatever the PC sends. It moves
// in step with the PC's status reads, so every run is the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/test_machine.h"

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

  // Every byte received from the PC, in order, and the bits of a byte still
  // incomplete.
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
  std::uint8_t pc = Lines::Idle;
  std::uint8_t drive = Lines::Idle;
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
