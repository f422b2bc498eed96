#include "tests/support/byte_far_end.h"

#include <chrono>

ByteFarEnd& ByteFarEnd::send(std::vector<std::uint8_t> bytes) {
  if (!bytes.empty()) steps.push_back({true, std::move(bytes)});
  return *this;
}

ByteFarEnd& ByteFarEnd::receive(std::size_t count) {
  if (count > 0) steps.push_back({false, {}, count});
  return *this;
}

void ByteFarEnd::bitReceived(bool one) {
  ++bits;
  rxValue |= unsigned(one) << rxBits;
  if (++rxBits < 8) return;
  got.push_back(std::uint8_t(rxValue));
  rxBits = rxValue = 0;
  if (!steps.empty() && !steps.front().sending && --steps.front().count == 0) steps.pop_front();
}

void ByteFarEnd::bitSent() {
  ++bits;
  if (++txBit < 8) return;
  txBit = 0;
  ++sent;
  Step& s = steps.front();
  s.bytes.erase(s.bytes.begin());
  if (s.bytes.empty()) steps.pop_front();
}

// One move of the handshake; true when our drive changed.
bool ByteFarEnd::step() {
  switch (phase) {
    case Phase::Ready:
      if (pc != LinkLine::Both) {
        // The PC starts a bit: line A low is a 1, answered on B; anything
        // else a 0, answered on A.
        bitOne = pc == LinkLine::B;
        drive = bitOne ? LinkLine::A : LinkLine::B;
        phase = Phase::Answered;
        return true;
      }
      if (!steps.empty() && steps.front().sending) {
        bitOne = (steps.front().bytes.front() >> txBit) & 1;
        drive = bitOne ? LinkLine::B : LinkLine::A;
        phase = Phase::Pulled;
        return true;
      }
      return false;
    case Phase::Answered:
      if ((pc & (bitOne ? LinkLine::A : LinkLine::B)) == 0) return false;
      drive = LinkLine::Both;
      phase = Phase::Ready;
      bitReceived(bitOne);
      return true;
    case Phase::Pulled:
      if ((pc & (bitOne ? LinkLine::B : LinkLine::A)) != 0) return false;
      drive = LinkLine::Both;
      phase = Phase::Released;
      return true;
    case Phase::Released:
      if (pc != LinkLine::Both) return false;
      phase = Phase::Ready;
      bitSent();
      return false;
  }
  return false;
}

void ByteFarEnd::pcDriveChanged(std::uint8_t lines) {
  pc = lines;
  wait = latency;
  // The PC's release of its answer ends a bit we sent; nothing of ours moves,
  // so the bit is done at once (the PC may not read the lines again).
  if (phase == Phase::Released && pc == LinkLine::Both && bits < stallAt) {
    phase = Phase::Ready;
    bitSent();
  }
}

std::uint8_t ByteFarEnd::farDrive() {
  if (wait > 0) {
    --wait;
    return drive;
  }
  // At most one change of our lines per status read, so the PC sees every
  // release; a finished bit and the start of the next may share a read.
  for (int i = 0; i < 3 && bits < stallAt; ++i) {
    if (step()) {
      wait = latency;
      break;
    }
  }
  return drive;
}

std::vector<std::uint8_t> PacketBytes(std::uint8_t machineId, std::uint8_t commandId,
                                      const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes = HeaderBytes(machineId, commandId, std::uint16_t(data.size()));
  std::uint16_t sum = 0;
  for (std::uint8_t b : data) sum = std::uint16_t(sum + b);
  bytes.insert(bytes.end(), data.begin(), data.end());
  bytes.push_back(std::uint8_t(sum));
  bytes.push_back(std::uint8_t(sum >> 8));
  return bytes;
}

std::vector<std::uint8_t> HeaderBytes(std::uint8_t machineId, std::uint8_t commandId,
                                      std::uint16_t length) {
  return {machineId, commandId, std::uint8_t(length), std::uint8_t(length >> 8)};
}

VirtualLinkFarEnd::VirtualLinkFarEnd(VirtualLinkAddress address, FarEnd& farEnd)
    : link(std::move(address)), far(farEnd) {
  startError = link.start();
  worker = std::thread([this] { run(); });
}

void VirtualLinkFarEnd::stop() {
  stopping = true;
  if (worker.joinable()) worker.join();
}

// The far end looks at the lines after every byte that arrives, and sends
// each change of its own drive at once. It spins a little before it sleeps
// on the socket, so that it answers a waiting PC without a wake-up's delay.
void VirtualLinkFarEnd::run() {
  constexpr int SpinLooks = 2000;
  int idleLooks = 0;
  while (!stopping) {
    bool changed = link.pump();
    if (changed) far.pcDriveChanged(link.peerDrive());
    isConnected = link.connected();
    std::uint8_t want = far.farDrive();
    if (want != link.ownDrive()) {
      link.drive(want);
      idleLooks = 0;
      continue;
    }
    if (changed || link.hasPending()) {
      idleLooks = 0;
    } else if (++idleLooks > SpinLooks) {
      link.waitActivity(std::chrono::milliseconds(20));
      idleLooks = 0;
    }
  }
}
