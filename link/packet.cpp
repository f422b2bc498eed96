#include "link/packet.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "link/abort.h"
#include "link/cable.h"
#include "link/link_ui.h"
#include "link/quiet_line.h"
#include "platform/byte_fields.h"
#include "platform/machine.h"

namespace {
unsigned dataBytePauseMs = 1;
DataBytesMoved moved;
PacketWatcher watcher = nullptr;

void Watch(bool sent, const LinkPacket& packet, bool checksumGood) {
  if (watcher) watcher(sent, packet, checksumGood);
}

// The four named commands end after the header whatever their length field says; waiting for data
// or a checksum after them would stall the receive.
bool HeaderOnly(const LinkPacket& packet) {
  switch (packet.commandId) {
    case Command::ClearToSend:
    case Command::Acknowledge:
    case Command::ResendRequest:
    case Command::EndOfTransmission: return true;
    default: return packet.length == 0;
  }
}

// The machine ids of TI's link family: each calculator's own (the TI-85's
// among them), a PC's towards each, and the CBL's. A header with any other
// is no packet at all: noise, or the middle of a transfer out of step.
// (Those of other machines are the commands' to tell apart.)
constexpr std::uint8_t LinkMachineIds[] = {0x00, 0x02, 0x03, 0x05, 0x06, 0x07, 0x08, 0x09, 0x15, 0x23,
                                           0x73, 0x74, 0x80, 0x82, 0x83, 0x85, 0x86, 0x88, 0x89, 0x98};
bool KnownMachineId(std::uint8_t id) {
  return std::find(std::begin(LinkMachineIds), std::end(LinkMachineIds), id) != std::end(LinkMachineIds);
}

// Why no TI-85 sends this header; empty when one may.
std::string UnlikelyHeader(const LinkPacket& packet) {
  char what[96] = "";
  if (!KnownMachineId(packet.machineId)) {
    std::snprintf(what, sizeof what, "machine id %02Xh", packet.machineId);
  } else if (!HeaderOnly(packet) && packet.length > MaxPacketData) {
    std::snprintf(what, sizeof what, "%u data bytes, more than a TI-85's %u bytes of memory", unsigned(packet.length),
                  unsigned(MaxPacketData));
  } else {
    return {};
  }
  return std::string("The calculator sent a packet no TI-85 sends (") + what +
         "), perhaps the rest of a transfer broken off. Try again.";
}

// Gives the exchange up where the calculator is still in it: none, with
// the reason for AbortMessage.
std::unique_ptr<LinkPacket> GiveUp(const std::string& why) {
  GiveUpExchange(why);
  LinkAbort = 0;
  return nullptr;
}

// Progress moves on the data bytes with index 5, 10, 15...: the count of
// bytes since the last update starts at 0 once per call.
struct Progress {
  bool shown;
  unsigned count = 0;
  void afterByte(std::uint32_t index, std::uint16_t length) {
    if (!shown) return;
    // Bytes 0 to 4 bring the count to 5, so byte 5 updates first. With length 200, byte 10 records
    // 11 bytes moved and shows 1000 / 200 = 5 percent.
    if (count == 5) {
      moved = {index + 1, length};
      SetTransferProgress(int(index * 100 / length));
      RefreshLinkScreen();
      count = 0;
    }
    ++count;
  }
  void done(std::uint16_t length) {
    if (!shown) return;
    moved = {length, length};
    SetTransferProgress(100);
    RefreshLinkScreen();
  }
};

// Receives one byte; false when a key press cut it short.
bool Receive(std::uint8_t& byte) {
  byte = ReceiveByte();
  return LinkAbort != 1;
}

bool Send(std::uint8_t byte) {
  SendByte(byte);
  return LinkAbort != 1;
}

std::unique_ptr<LinkPacket> Receive(bool withProgress) {
  Progress progress{withProgress};
  if (withProgress) {
    moved = {};
    SetTransferProgress(0);
  }
  auto packet = std::make_unique<LinkPacket>();
  for (unsigned resends = 0;; ++resends) {
    // A new attempt: the failed one's buffer goes first. LinkAbort starts at
    // 0 so that a byte which never had to wait is not taken for an abort.
    packet->data = std::vector<std::uint8_t>();
    LinkAbort = 0;
    std::uint8_t length[2] = {};
    if (!Receive(packet->machineId) || !Receive(packet->commandId) || !Receive(length[0]) ||
        !Receive(length[1]))
      break;
    packet->length = ReadLe16(length, 0);
    if (std::string why = UnlikelyHeader(*packet); !why.empty()) {
      Watch(false, *packet, false);
      return GiveUp(why);
    }
    if (HeaderOnly(*packet)) {
      progress.done(0);
      Watch(false, *packet, true);
      return packet;
    }
    packet->data.assign(packet->length, 0);
    bool cut = false;
    for (std::uint32_t i = 0; i < packet->length; ++i) {
      if (!Receive(packet->data[i])) {
        cut = true;
        break;
      }
      progress.afterByte(i, packet->length);
      DelayMs(dataBytePauseMs);
    }
    if (cut) break;
    progress.done(packet->length);
    std::uint8_t checksum[2] = {};
    if (!Receive(checksum[0]) || !Receive(checksum[1])) break;
    packet->checksum = ReadLe16(checksum, 0);
    const bool good = ByteSum(packet->data) == packet->checksum;
    Watch(false, *packet, good);
    if (good) return packet;
    if (resends == MaxResends)
      return GiveUp("The calculator's packet arrived damaged " + std::to_string(MaxResends + 1) +
                    " times (a wrong checksum). Check the link cable, then try again.");
    // A key that cut the request short ends the receive, as one in the
    // packet would.
    SendReply(Command::ResendRequest);
    if (LinkAbort == 1) break;
  }
  LinkAbort = 0;
  return nullptr;
}

void Send(const LinkPacket& packet, bool withProgress) {
  Progress progress{withProgress};
  if (withProgress) moved = {0, packet.length};
  LinkAbort = 0;
  std::vector<std::uint8_t> header = {packet.machineId, packet.commandId};
  AppendLe16(header, packet.length);
  // Unlike a receive, a broken-off send leaves LinkAbort at 1, which is how the caller can tell;
  // the watcher hears nothing of it.
  for (std::uint8_t byte : header)
    if (!Send(byte)) return;
  // A length beyond the buffer sends zeros rather than reading past it.
  std::span<const std::uint8_t> data(packet.data);
  data = data.first(std::min<std::size_t>(data.size(), packet.length));
  for (std::uint32_t i = 0; i < packet.length; ++i) {
    if (!Send(i < data.size() ? data[i] : std::uint8_t(0))) return;
    progress.afterByte(i, packet.length);
    DelayMs(dataBytePauseMs);
  }
  progress.done(packet.length);
  std::vector<std::uint8_t> checksum;
  // Padding zeros add nothing to the sum: data 5, 6 with length 4 goes out as 5, 6, 0, 0, and the
  // checksum is still 11.
  AppendLe16(checksum, ByteSum(data));
  for (std::uint8_t byte : checksum)
    if (!Send(byte)) return;
  Watch(true, packet, true);
}
}  // namespace

void SetDataBytePause(unsigned ms) { dataBytePauseMs = ms; }
unsigned DataBytePause() { return dataBytePauseMs; }
DataBytesMoved CurrentDataBytes() { return moved; }
void WatchPackets(PacketWatcher w) { watcher = w; }

std::unique_ptr<LinkPacket> MakePacket(std::uint8_t commandId, std::span<const std::uint8_t> data) {
  auto packet = std::make_unique<LinkPacket>();
  packet->machineId = MachineId::Pc;
  packet->commandId = commandId;
  packet->data.assign(data.begin(), data.end());
  // The length field has 16 bits, so data must not exceed 65535 bytes.
  packet->length = std::uint16_t(data.size());
  return packet;
}

std::unique_ptr<LinkPacket> ReceivePacket() { return Receive(false); }
std::unique_ptr<LinkPacket> ReceivePacketWithProgress() { return Receive(true); }
void SendPacket(const LinkPacket& packet) { Send(packet, false); }
void SendPacketWithProgress(const LinkPacket& packet) { Send(packet, true); }

void SendReply(std::uint8_t command) {
  const std::uint8_t reply[4] = {MachineId::Pc, command, 0x00, 0x00};
  LinkAbort = 0;
  for (std::uint8_t byte : reply) {
    SendByte(byte);
    if (LinkAbort == 1) return;
    if (KeyWaiting()) {
      ReadKey();
      LinkAbort = 1;
      NoteLinkBrokenOff();
      return;
    }
    LinkAbort = 0;
  }
  if (watcher) {
    LinkPacket sent;
    sent.machineId = MachineId::Pc;
    sent.commandId = command;
    Watch(true, sent, true);
  }
}
