// A small PC end for the calculator's tests: the bit handshake and packet
// framing as a PC does it, written apart from the program's own
// link code, over a test machine's parallel port. Every wait gives up after
// a number of status reads, so a calculator that does not answer fails the
// test instead of hanging it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/test_machine.h"
#include "tools/virtual_ti85/calc_packet.h"
#include "tools/virtual_ti85/calculator.h"
#include "tools/virtual_ti85/lockstep_link.h"
#include "tools/virtual_ti85/samples.h"

constexpr std::uint16_t PcBase = 0x378;

// The PC side of the bit handshake and of the packets, over any lines that
// offer drive(lines) and waitFor(LineCondition) -> the lines that met it.
template <class Lines>
class PcEnd {
 public:
  bool sendByte(std::uint8_t b) {
    for (int bit = 0; bit < 8; ++bit) {
      const bool one = (b >> bit) & 1;
      const std::uint8_t own = one ? CalcLine::A : CalcLine::B, answer = one ? CalcLine::B : CalcLine::A;
      self().drive(CalcLine::Idle & ~own);
      if (!self().waitFor(LineCondition::Low(answer))) return false;
      self().drive(CalcLine::Idle);
      if (!self().waitFor(LineCondition::High(answer))) return false;
    }
    return true;
  }

  std::optional<std::uint8_t> receiveByte() {
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
      std::optional<std::uint8_t> l = self().waitFor(LineCondition::AnyLow());
      if (!l || *l == 0) return std::nullopt;  // both lines low: the error signal
      const bool one = (*l & CalcLine::A) == 0;
      if (one) value = std::uint8_t(value | (1 << bit));
      const std::uint8_t sender = one ? CalcLine::A : CalcLine::B, answer = one ? CalcLine::B : CalcLine::A;
      self().drive(CalcLine::Idle & ~answer);
      if (!self().waitFor(LineCondition::High(sender))) return std::nullopt;
      self().drive(CalcLine::Idle);
    }
    return value;
  }

  bool sendBytes(const std::vector<std::uint8_t>& bytes) {
    for (std::uint8_t b : bytes)
      if (!sendByte(b)) return false;
    return true;
  }

  // 05 cmd 00 00
  bool reply(std::uint8_t command) { return sendBytes({0x05, command, 0x00, 0x00}); }

  // A data packet from the PC; `checksumDelta` spoils its checksum.
  bool sendData(std::uint8_t command, const std::vector<std::uint8_t>& data, int checksumDelta = 0) {
    std::vector<std::uint8_t> wire = {0x05, command, std::uint8_t(data.size() & 0xFF), std::uint8_t(data.size() >> 8)};
    wire.insert(wire.end(), data.begin(), data.end());
    std::uint16_t sum = std::uint16_t(ByteSum16(data) + checksumDelta);
    wire.push_back(std::uint8_t(sum & 0xFF));
    wire.push_back(std::uint8_t(sum >> 8));
    return sendBytes(wire);
  }

  // A packet from the calculator, framed by its command id.
  std::optional<CalcPacket> receivePacket() {
    std::uint8_t head[4];
    for (std::uint8_t& b : head) {
      std::optional<std::uint8_t> got = receiveByte();
      if (!got) return std::nullopt;
      b = *got;
    }
    CalcPacket p;
    p.machineId = head[0];
    p.commandId = head[1];
    p.length = std::uint16_t(head[2] | head[3] << 8);
    if (CarriesData(p.commandId)) {
      for (unsigned i = 0; i < p.length + 2u; ++i) {
        std::optional<std::uint8_t> got = receiveByte();
        if (!got) return std::nullopt;
        p.data.push_back(*got);
      }
      p.checksum = std::uint16_t(p.data[p.length] | p.data[p.length + 1u] << 8);
      p.data.resize(p.length);
      p.checksumGood = p.checksum == ByteSum16(p.data);
    }
    return p;
  }

 private:
  Lines& self() { return static_cast<Lines&>(*this); }
};

// The PC end on the test machine's LPT port at PcBase.
class MiniPc : public PcEnd<MiniPc> {
 public:
  explicit MiniPc(TestMachine& machine) : machine(machine) {}

  unsigned readLimit = 20000;

  std::uint8_t lines() {
    std::uint8_t s = machine.portRead(PcBase + 1);
    return std::uint8_t(((s & 0x20) ? CalcLine::A : 0) | ((s & 0x10) ? CalcLine::B : 0));
  }
  void drive(std::uint8_t d) { machine.portWrite(PcBase, d); }

  // The lines of the read that met the condition; none after readLimit reads.
  std::optional<std::uint8_t> waitFor(LineCondition c) {
    for (unsigned i = 0; i < readLimit; ++i) {
      std::uint8_t l = lines();
      if (c.met(l)) return l;
    }
    return std::nullopt;
  }

 private:
  TestMachine& machine;
};

// Settings for tests: no bit timing, no time-outs, no offers of its own.
inline CalcSettings TestSettings() {
  CalcSettings s;
  s.timing.bitUs = 0;
  s.timing.timeoutUs = 0;
  s.timing.errorPulseUs = 0;
  s.offerEveryUs = 0;
  return s;
}

// A calculator with the samples, in lockstep at the far end of LPT 0x378.
struct CalcRig {
  TestMachine machine;
  LockstepLink link;
  std::unique_ptr<Calculator> calc;
  MiniPc pc{machine};

  // With pcClock the calculator's time is the test machine's clock (set it
  // going with machine.setReadTimeUs), so that both ends agree on how long
  // a wait lasted.
  explicit CalcRig(CalcSettings settings = TestSettings(), bool pcClock = false)
      : link(pcClock ? LockstepLink::Clock{0, [this] { return machine.nowMs(); }} : LockstepLink::Clock{}) {
    calc = std::make_unique<Calculator>(link, settings, HomeScreen());
    std::vector<CalcVariable> vars = SampleVariables();
    calc->setMemory(vars);
    calc->setSendCycle(SampleCycle(vars));
    link.start([this] { calc->run(); });
    machine.plugCable(PcBase, TestMachine::PortKind::Parallel, &link);
  }
  ~CalcRig() { link.shutdown(); }

  // The packets of the trace, as "TI 06 5" / "PC 56 0" (direction, command, length).
  std::vector<std::string> conversation() const {
    std::vector<std::string> out;
    for (const TraceEntry& e : calc->trace.entries()) {
      if (e.isEvent) continue;
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s %02X %u", e.fromCalc ? "TI" : "PC", e.packet.commandId, unsigned(e.packet.length));
      out.push_back(buf);
    }
    return out;
  }
  bool hasEvent(CalcEvent::Kind kind, const std::string& part) const {
    for (const CalcEvent& e : calc->events())
      if (e.kind == kind && e.text.find(part) != std::string::npos) return true;
    return false;
  }
};

inline CalcVariable SampleNamed(const std::string& name) {
  for (const CalcVariable& v : SampleVariables())
    if (v.name() == name) return v;
  return {};
}
