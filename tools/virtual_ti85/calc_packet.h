// The calculator's packets: machine id, command id, 16-bit length, and for
// data-bearing commands the data and a 16-bit byte sum. Also the packet
// trace: every packet in either direction, kept in memory and written to a
// file if asked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <vector>

using CalcBytes = std::vector<std::uint8_t>;

namespace CalcCommand {
constexpr std::uint8_t Var = 0x06;
constexpr std::uint8_t Cts = 0x09;
constexpr std::uint8_t Data = 0x15;
constexpr std::uint8_t Skip = 0x36;
constexpr std::uint8_t Ack = 0x56;
constexpr std::uint8_t Err = 0x5A;
constexpr std::uint8_t Scr = 0x6D;
constexpr std::uint8_t Eot = 0x92;
constexpr std::uint8_t Req = 0xA2;
constexpr std::uint8_t Rts = 0xC9;
}  // namespace CalcCommand

// Reasons in a refusal (0x36) packet.
namespace RefuseCode {
constexpr std::uint8_t Exit = 1;
constexpr std::uint8_t Skip = 2;
constexpr std::uint8_t OutOfMemory = 3;
}  // namespace RefuseCode

struct CalcPacket {
  std::uint8_t machineId = 0;
  std::uint8_t commandId = 0;
  std::uint16_t length = 0;  // as on the wire; junk for header-only packets
  CalcBytes data;            // data-bearing commands only
  std::uint16_t checksum = 0;
  bool checksumGood = true;
};

// Whether packets of this command carry data and a checksum. Decided by the
// command alone: the length field of a header-only packet is never trusted.
bool CarriesData(std::uint8_t commandId);
std::uint16_t ByteSum16(std::span<const std::uint8_t> bytes);
const char* CommandName(std::uint8_t commandId);

CalcPacket HeaderOnly(std::uint8_t machineId, std::uint8_t commandId, std::uint16_t length = 0);
CalcPacket WithData(std::uint8_t machineId, std::uint8_t commandId, CalcBytes data);

// One traced line, kept for tests.
struct TraceEntry {
  bool fromCalc = false;  // false: PC to calculator
  CalcPacket packet;      // meaningless for events
  bool isEvent = false;
  std::string text;       // the line as written
};

class Trace {
 public:
  // Also writes every line to this stream (not owned; null for none).
  void setSink(std::FILE* stream);
  // Whether lines are also kept in memory (tests); a long run turns it off.
  void setKeep(bool on);
  void packet(bool fromCalc, const CalcPacket& packet, const std::string& note = {});
  void event(const std::string& text);

  std::vector<TraceEntry> entries() const;
  std::string text() const;

 private:
  void add(TraceEntry entry);
  mutable std::mutex mutex;
  std::vector<TraceEntry> kept;
  std::FILE* sink = nullptr;
  bool keep = true;
};

// "TI->PC 85 VAR  len 5  0A 00 00 01 41  cs 004C good"
std::string FormatPacket(bool fromCalc, const CalcPacket& packet);
