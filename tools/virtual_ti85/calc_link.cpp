#include "tools/virtual_ti85/calc_link.h"

#include <algorithm>

const char* LinkStatusName(LinkStatus status) {
  switch (status) {
    case LinkStatus::Ok: return "ok";
    case LinkStatus::Timeout: return "time-out";
    case LinkStatus::Collision: return "both ends sending";
    case LinkStatus::ErrorSignal: return "error signal from the PC";
    case LinkStatus::Abandoned: return "abandoned";
    case LinkStatus::WrongReply: return "wrong reply";
    case LinkStatus::BadChecksum: return "bad checksum";
  }
  return "?";
}

// interrupted must hold a callable, because wait calls it unchecked and an empty std::function
// would throw. Returning true abandons the transfer, false goes on waiting.
CalcLink::CalcLink(CalcLines& io, Trace& trace, std::function<bool()> interrupted)
    : io(io), trace(trace), interrupted(std::move(interrupted)) {}

// A wait that answers commands on the way. Interrupted is only returned
// when the command asks to abandon; Stopped is remembered.
WaitResult CalcLink::wait(LineCondition condition, bool timed, std::optional<std::uint64_t> deadline) {
  // A timed wait replaces the caller's deadline, and a timeoutUs of 0 leaves that deadline as it
  // was. It is set once, before the loop, so answering commands does not extend it.
  if (timed && timing.timeoutUs) deadline = io.nowUs() + timing.timeoutUs;
  for (;;) {
    WaitResult r = io.waitUntil(condition, deadline);
    if (r == WaitResult::Stopped) stopSeen = true;
    if (r != WaitResult::Interrupted) return r;
    if (interrupted()) return WaitResult::Interrupted;
  }
}

// Interrupted and Stopped both become Abandoned; stopSeen keeps the difference.
LinkStatus CalcLink::waitStatus(LineCondition condition, bool timed) {
  switch (wait(condition, timed)) {
    case WaitResult::Met: return LinkStatus::Ok;
    case WaitResult::TimedOut: return LinkStatus::Timeout;
    default: return LinkStatus::Abandoned;
  }
}

// Bit timing: each of our line changes is due half a bit after the last
// one was due, or was made where it came late (the other end answered
// late), so that the other end's latency is part of the bit, not added to
// it. The time a change takes to make (a write to the socket, a microsecond
// or two) is not added either, nor is a clock read after the pause that
// may already show the next microsecond: over a screen's 16,672 changes
// either stretched its 0.5 s by 0.3-3%.
void CalcLink::setDrive(std::uint8_t lines) {
  if (timing.bitUs) {
    const std::uint64_t due = lastDriveUs + timing.bitUs / 2, now = io.nowUs();
    if (now < due) io.pause(due - now);
    lastDriveUs = std::max(now, due);
  }
  io.drive(lines);
}

// Counts a finished bit and hangs here once the stall count runs out, until
// a command abandons the transfer.
LinkStatus CalcLink::bitDone() {
  ++bitCount;
  if (!stallAfterBits) return LinkStatus::Ok;
  // A count of 3 lets two bits through and hangs after the third; a count of 0 hangs after the
  // next bit.
  if (*stallAfterBits > 0) --*stallAfterBits;
  if (*stallAfterBits > 0) return LinkStatus::Ok;
  // Cleared before hanging, so the stall happens once and later transfers run normally.
  stallAfterBits.reset();
  trace.event("stalled: not answering any more");
  wait(LineCondition::Never(), false);
  return LinkStatus::Abandoned;
}

// A 1 is sent by pulling A low and is answered on B; a 0 uses the lines the other way round.
LinkStatus CalcLink::sendBit(bool one) {
  const std::uint8_t own = one ? CalcLine::A : CalcLine::B;
  const std::uint8_t answer = one ? CalcLine::B : CalcLine::A;
  setDrive(CalcLine::Idle & ~own);
  WaitResult r = wait(LineCondition::Low(answer), true);
  if (r != WaitResult::Met) {
    // Our own drive is released before the lines are read, so whatever is still low is held by the
    // other end. For a 1, reading 0 is an error signal, 2 (A low) a collision, 1 (B low) a late
    // answer and 3 a plain time-out.
    io.drive(CalcLine::Idle);
    if (r != WaitResult::TimedOut) return LinkStatus::Abandoned;
    const std::uint8_t seen = io.lines();
    if ((seen & own) == 0 && (seen & answer) == 0) return LinkStatus::ErrorSignal;
    if ((seen & own) == 0) return LinkStatus::Collision;
    // The answer came just as we gave up: the other end takes our release
    // as the end of the bit, so finish it.
    if ((seen & answer) == 0) {
      if (waitStatus(LineCondition::High(answer), true) != LinkStatus::Ok) return LinkStatus::Timeout;
      return bitDone();
    }
    return LinkStatus::Timeout;
  }
  setDrive(CalcLine::Idle);
  // The answer line must be high again before the next bit, or its leftover low could pass for
  // that bit's answer.
  LinkStatus s = waitStatus(LineCondition::High(answer), true);
  if (s != LinkStatus::Ok) return s;
  return bitDone();
}

LinkStatus CalcLink::receiveBit(bool& one, bool untimed) {
  WaitResult r = wait(LineCondition::AnyLow(), !untimed);
  if (r == WaitResult::TimedOut) return LinkStatus::Timeout;
  if (r != WaitResult::Met) return LinkStatus::Abandoned;
  const std::uint8_t seen = io.lines();
  // Both lines low is no bit but the error signal, so it is sorted out before the sender's line is
  // chosen.
  if ((seen & CalcLine::Idle) == 0) return LinkStatus::ErrorSignal;
  one = (seen & CalcLine::A) == 0;
  const std::uint8_t sender = one ? CalcLine::A : CalcLine::B;
  const std::uint8_t answer = one ? CalcLine::B : CalcLine::A;
  setDrive(CalcLine::Idle & ~answer);
  LinkStatus s = waitStatus(LineCondition::High(sender), true);
  // The answer is released even when the wait failed, so that our end does not keep the line low.
  setDrive(CalcLine::Idle);
  if (s != LinkStatus::Ok) return s;
  return bitDone();
}

LinkStatus CalcLink::sendByte(std::uint8_t byte) {
  for (int bit = 0; bit < 8; ++bit) {
    // Lowest bit first: 0x05 goes out as 1, 0, 1, then five zeros.
    LinkStatus s = sendBit((byte >> bit) & 1);
    if (s != LinkStatus::Ok) return s;
  }
  return LinkStatus::Ok;
}

LinkStatus CalcLink::receiveByte(std::uint8_t& byte, bool untimedStart) {
  byte = 0;
  for (int bit = 0; bit < 8; ++bit) {
    bool one = false;
    // Only the first bit may wait without a time-out; once a byte has begun, the rest must keep
    // pace.
    LinkStatus s = receiveBit(one, untimedStart && bit == 0);
    if (s != LinkStatus::Ok) return s;
    if (one) byte = std::uint8_t(byte | (1 << bit));
  }
  return LinkStatus::Ok;
}

LinkStatus CalcLink::sendPacket(const CalcPacket& packet, bool offer, bool corrupt) {
  const bool data = CarriesData(packet.commandId);
  // The length field has 16 bits, so data must not exceed 65535 bytes. Without data, packet.length
  // is sent as a bare number and no checksum follows.
  const std::uint16_t length = data ? std::uint16_t(packet.data.size()) : packet.length;
  CalcBytes wire = {packet.machineId, packet.commandId, std::uint8_t(length & 0xFF), std::uint8_t(length >> 8)};
  CalcPacket traced = packet;
  traced.length = length;
  if (data) {
    wire.insert(wire.end(), packet.data.begin(), packet.data.end());
    std::uint16_t sum = ByteSum16(packet.data);
    // One more than the true sum is sure to mismatch, even when 0xFFFF wraps to 0.
    if (corrupt) sum = std::uint16_t(sum + 1);
    wire.push_back(std::uint8_t(sum & 0xFF));
    wire.push_back(std::uint8_t(sum >> 8));
    traced.checksum = sum;
    traced.checksumGood = !corrupt;
  }
  for (std::size_t i = 0; i < wire.size(); ++i) {
    LinkStatus s = sendByte(wire[i]);
    if (s != LinkStatus::Ok) {
      // An offer that fails within its first byte by time-out or collision is left out of the
      // trace; the caller still gets the status.
      const bool offerUnanswered = offer && i == 0 && (s == LinkStatus::Timeout || s == LinkStatus::Collision);
      if (!offerUnanswered)
        trace.packet(true, traced, std::string("cut short at byte ") + std::to_string(i) + ": " + LinkStatusName(s));
      return s;
    }
  }
  trace.packet(true, traced);
  return LinkStatus::Ok;
}

LinkStatus CalcLink::receivePacket(CalcPacket& packet, bool untimedStart) {
  packet = CalcPacket{};
  std::uint8_t head[4] = {};
  for (int i = 0; i < 4; ++i) {
    LinkStatus s = receiveByte(head[i], untimedStart && i == 0);
    if (s != LinkStatus::Ok) return s;
  }
  packet.machineId = head[0];
  packet.commandId = head[1];
  packet.length = std::uint16_t(head[2] | (head[3] << 8));
  // For other commands the length is kept as a value and nothing more is read.
  if (CarriesData(packet.commandId)) {
    packet.data.resize(packet.length);
    for (std::uint8_t& b : packet.data) {
      LinkStatus s = receiveByte(b);
      if (s != LinkStatus::Ok) return s;
    }
    std::uint8_t lo = 0, hi = 0;
    LinkStatus s = receiveByte(lo);
    if (s == LinkStatus::Ok) s = receiveByte(hi);
    if (s != LinkStatus::Ok) return s;
    packet.checksum = std::uint16_t(lo | (hi << 8));
    // A wrong checksum still returns Ok, so callers must look at checksumGood.
    packet.checksumGood = packet.checksum == ByteSum16(packet.data);
  }
  trace.packet(false, packet);
  return LinkStatus::Ok;
}

// Drives the lines directly, without bit pacing, and does not wait for the other end to let go.
void CalcLink::errorPulse() {
  trace.event("error signal: both lines low");
  io.drive(0);
  io.pause(timing.errorPulseUs);
  io.drive(CalcLine::Idle);
}

void CalcLink::releaseAndWaitIdle() {
  io.drive(CalcLine::Idle);
  // The result is dropped: after a time-out or an abandon the lines may still be low.
  wait(LineCondition::BothHigh(), true);
}

bool CalcLink::delay(std::uint64_t us) {
  if (us == 0) return true;
  // Never cannot be met, so running into the deadline is the success here; false means a command
  // abandoned the delay or the front stopped.
  WaitResult r = wait(LineCondition::Never(), false, io.nowUs() + us);
  return r == WaitResult::TimedOut;
}
