/*
 * Builds packets, sums their data, and turns packets and events into text lines for the trace.
 * HeaderOnly and WithData fill a packet in, and FormatPacket renders one, asking CarriesData
 * whether there is data to show. Trace::packet and Trace::event both end in add, which writes the
 * line to the sink and keeps the entry. One mutex guards the sink, the keep flag and the kept
 * entries.
 */
#include "tools/virtual_ti85/calc_packet.h"

bool CarriesData(std::uint8_t commandId) {
  switch (commandId) {
    case CalcCommand::Var:
    case CalcCommand::Data:
    case CalcCommand::Skip:
    case CalcCommand::Req:
    case CalcCommand::Rts:
      return true;
    default:
      return false;
  }
}

// The sum wraps at 65536: 257 bytes of FF give FFFF, and one more FF gives 00FE. No bytes give 0.
std::uint16_t ByteSum16(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : bytes) sum = std::uint16_t(sum + b);
  return sum;
}

const char* CommandName(std::uint8_t commandId) {
  switch (commandId) {
    case CalcCommand::Var: return "VAR";
    case CalcCommand::Cts: return "CTS";
    case CalcCommand::Data: return "DATA";
    case CalcCommand::Skip: return "SKIP";
    case CalcCommand::Ack: return "ACK";
    case CalcCommand::Err: return "ERR";
    case CalcCommand::Scr: return "SCR";
    case CalcCommand::Eot: return "EOT";
    case CalcCommand::Req: return "REQ";
    case CalcCommand::Rts: return "RTS";
    default: return "?";
  }
}

// The length is independent of any data here: an acknowledge can carry the size of the packet it
// answers.
CalcPacket HeaderOnly(std::uint8_t machineId, std::uint8_t commandId, std::uint16_t length) {
  CalcPacket p;
  p.machineId = machineId;
  p.commandId = commandId;
  p.length = length;
  return p;
}

CalcPacket WithData(std::uint8_t machineId, std::uint8_t commandId, CalcBytes data) {
  CalcPacket p;
  p.machineId = machineId;
  p.commandId = commandId;
  p.length = std::uint16_t(data.size());
  // The size and the sum must be taken before the move below empties the data.
  p.checksum = ByteSum16(data);
  p.data = std::move(data);
  return p;
}

std::string FormatPacket(bool fromCalc, const CalcPacket& packet) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s %02X %-4s len %-5u", fromCalc ? "TI->PC" : "PC->TI",
                packet.machineId, CommandName(packet.commandId), unsigned(packet.length));
  std::string line = buf;
  // A refusal without data has no reason byte to read.
  if (packet.commandId == CalcCommand::Skip && !packet.data.empty()) {
    const char* why = packet.data[0] == RefuseCode::Exit          ? "exit"
                      : packet.data[0] == RefuseCode::Skip        ? "skip"
                      : packet.data[0] == RefuseCode::OutOfMemory ? "out of memory"
                                                                  : "unknown reason";
    line += std::string("(") + why + ") ";
  }
  if (CarriesData(packet.commandId)) {
    // Long data is cut: 17 bytes show as 16 and "...".
    const std::size_t shown = packet.data.size() < 16 ? packet.data.size() : 16;
    for (std::size_t i = 0; i < shown; ++i) {
      std::snprintf(buf, sizeof buf, "%02X ", packet.data[i]);
      line += buf;
    }
    if (shown < packet.data.size()) line += "... ";
    // The verdict is the packet's own flag; the sum isn't computed again here.
    std::snprintf(buf, sizeof buf, "cs %04X %s", packet.checksum, packet.checksumGood ? "good" : "BAD");
    line += buf;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void Trace::setSink(std::FILE* stream) {
  std::lock_guard guard(mutex);
  sink = stream;
}

void Trace::setKeep(bool on) {
  std::lock_guard guard(mutex);
  keep = on;
}

void Trace::add(TraceEntry entry) {
  std::lock_guard guard(mutex);
  // Flushing each line keeps the stream current while the program runs on.
  if (sink) {
    std::fprintf(sink, "%s\n", entry.text.c_str());
    std::fflush(sink);
  }
  // Keeping comes last, since the move takes the text printed above.
  if (keep) kept.push_back(std::move(entry));
}

void Trace::packet(bool fromCalc, const CalcPacket& packet, const std::string& note) {
  TraceEntry e;
  e.fromCalc = fromCalc;
  e.packet = packet;
  e.text = FormatPacket(fromCalc, packet);
  if (!note.empty()) e.text += "  (" + note + ")";
  add(std::move(e));
}

void Trace::event(const std::string& text) {
  TraceEntry e;
  e.isEvent = true;
  e.text = "-- " + text;
  add(std::move(e));
}

// Returns a copy, so the caller can walk it while other threads add lines.
std::vector<TraceEntry> Trace::entries() const {
  std::lock_guard guard(mutex);
  return kept;
}

std::string Trace::text() const {
  std::lock_guard guard(mutex);
  std::string all;
  for (const TraceEntry& e : kept) all += e.text + "\n";
  return all;
}
