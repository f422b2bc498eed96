/*
 * Formats link packets as text and writes them to a stream as they pass. StartPacketTrace stores
 * the stream and registers WriteTrace as the packet watcher; WriteTrace then has TraceLine build
 * each line, which needs no stream itself.
 */
#include "tools/ti85_link/packet_trace.h"

#include <algorithm>
#include <cstdint>

#include "platform/byte_fields.h"

namespace {
// Not owned: it must stay open while the watcher is registered.
std::FILE* traceFile = nullptr;

constexpr std::size_t PreviewBytes = 16;

std::string CommandName(std::uint8_t command) {
  switch (command) {
    case Command::VariableHeader: return "VAR";
    case Command::ClearToSend: return "CTS";
    case Command::DataPacket: return "DATA";
    case Command::Refusal: return "SKIP";
    case Command::Acknowledge: return "ACK";
    case Command::ResendRequest: return "ERR";
    case Command::ScreenRequest: return "SCR";
    case Command::EndOfTransmission: return "EOT";
    default: {
      char hex[8];
      // An unlisted code stays visible as hex: 0x12 becomes "?12".
      std::snprintf(hex, sizeof hex, "?%02X", command);
      return hex;
    }
  }
}

void Pad(std::string& text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
}

void WriteTrace(bool sent, const LinkPacket& packet, bool checksumGood) {
  std::fprintf(traceFile, "%s\n", TraceLine(sent, packet, checksumGood).c_str());
  // Flushed per line, so the trace is current even if the run ends abruptly.
  std::fflush(traceFile);
}
}  // namespace

std::string TraceLine(bool sent, const LinkPacket& packet, bool checksumGood) {
  char id[4];
  std::snprintf(id, sizeof id, "%02X", packet.machineId);
  std::string line = std::string(sent ? "PC->TI " : "TI->PC ") + id + " ";
  std::string command = CommandName(packet.commandId);
  Pad(command, 4);
  line += command + " len " + std::to_string(packet.length);
  // Without data the line ends here, with no checksum or verdict.
  if (packet.data.empty()) return line;
  Pad(line, 24);
  // With 20 data bytes, 16 are printed and "... " follows.
  const std::size_t shown = std::min(packet.data.size(), PreviewBytes);
  for (std::size_t i = 0; i < shown; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", packet.data[i]);
    line += byte;
  }
  if (shown < packet.data.size()) line += "... ";
  // A sent packet carries the sum of its data; a received one what came.
  const std::uint16_t sum = sent ? ByteSum(packet.data) : packet.checksum;
  char checksum[16];
  std::snprintf(checksum, sizeof checksum, "cs %04X ", sum);
  return line + checksum + (checksumGood ? "good" : "bad");
}

void StartPacketTrace(std::FILE* file) {
  // Set before registering, as WriteTrace uses it unchecked; a null file unregisters the watcher.
  traceFile = file;
  WatchPackets(file ? WriteTrace : nullptr);
}
