// The calculator's side of the bit handshake and of packet framing, written
// as a TI-85 runs it: pull a line, wait for the answer, release, wait. Every
// wait has the calculator's own time-out; giving up a transfer ends with
// both lines pulled low for a moment, the TI-85's error signal.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "tools/virtual_ti85/calc_lines.h"
#include "tools/virtual_ti85/calc_packet.h"

enum class LinkStatus {
  Ok,
  Timeout,      // the other end stopped answering
  Collision,    // sending, we found our own line held low by the other end
  ErrorSignal,  // the other end pulled both lines low
  Abandoned,    // switched off, stalled and resumed, or shut down
  WrongReply,   // the other end answered with a packet out of turn
  BadChecksum,  // the other end's packet was spoilt, and no resend is taken
};
const char* LinkStatusName(LinkStatus status);

struct LinkTiming {
  std::uint64_t bitUs = 60;             // about one bit; 0: as fast as the other end
  std::uint64_t timeoutUs = 1'500'000;  // per wait; 0: wait without limit
  std::uint64_t errorPulseUs = 250;     // both lines low when giving up
};

class CalcLink {
 public:
  // `interrupted` runs when a wait is interrupted by a command; true means
  // abandon what is going on.
  CalcLink(CalcLines& io, Trace& trace, std::function<bool()> interrupted);

  LinkTiming timing;
  // Stop answering after this many more bits (a hung calculator).
  std::optional<std::uint64_t> stallAfterBits;

  // Sends one byte. A Collision on its first bit means the other end is
  // sending at the same time, and its bit is still in progress.
  LinkStatus sendByte(std::uint8_t byte);
  // Receives one byte; the first bit is awaited without limit when
  // `untimedStart` (the calculator idles, waiting for the PC).
  LinkStatus receiveByte(std::uint8_t& byte, bool untimedStart = false);

  // The packet goes out with a checksum off by one when `corrupt`. With
  // `offer` (the start of a transfer the PC may not be listening for), an
  // unanswered or colliding first bit is left to the caller to report.
  LinkStatus sendPacket(const CalcPacket& packet, bool offer = false, bool corrupt = false);
  LinkStatus receivePacket(CalcPacket& packet, bool untimedStart = false);

  // Both lines low for errorPulseUs, then released.
  void errorPulse();
  // Releases our lines and waits (with the time-out) until both are high.
  void releaseAndWaitIdle();
  // Waits this long, answering commands; false when abandoned.
  bool delay(std::uint64_t us);

  bool stopped() const { return stopSeen; }
  std::uint64_t bitsMoved() const { return bitCount; }

 private:
  WaitResult wait(LineCondition condition, bool timed, std::optional<std::uint64_t> deadline = {});
  LinkStatus waitStatus(LineCondition condition, bool timed);
  LinkStatus sendBit(bool one);
  LinkStatus receiveBit(bool& one, bool untimed);
  LinkStatus bitDone();
  void setDrive(std::uint8_t lines);

  CalcLines& io;
  Trace& trace;
  std::function<bool()> interrupted;
  bool stopSeen = false;
  std::uint64_t bitCount = 0;
  std::uint64_t lastDriveUs = 0;
};
