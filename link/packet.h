// Calculator packets: machine id, command id, 16-bit length, the data bytes
// and a 16-bit checksum (ByteSum of the data bytes), all little-endian, over
// SendByte and ReceiveByte. Also the four-byte replies the PC answers with.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace MachineId {
constexpr std::uint8_t Pc = 0x05;
constexpr std::uint8_t Ti85 = 0x85;
}  // namespace MachineId

namespace Command {
constexpr std::uint8_t VariableHeader = 0x06;
constexpr std::uint8_t ClearToSend = 0x09;
constexpr std::uint8_t DataPacket = 0x15;
constexpr std::uint8_t Refusal = 0x36;
constexpr std::uint8_t Acknowledge = 0x56;
constexpr std::uint8_t ResendRequest = 0x5A;
constexpr std::uint8_t ScreenRequest = 0x6D;
constexpr std::uint8_t EndOfTransmission = 0x92;
}  // namespace Command

struct LinkPacket {
  std::uint8_t machineId = 0;
  std::uint8_t commandId = 0;
  // As received, for a received packet with data; the send operations
  // compute their own.
  std::uint16_t checksum = 0;
  // The data bytes; empty for a packet without data. A received header-only
  // packet keeps its length field in `length` but has no data.
  std::vector<std::uint8_t> data;
  std::uint16_t length = 0;
};

// The most data a TI-85 sends in one packet: no variable, no part of a
// backup and no screen is larger than its 32 KiB of memory.
inline constexpr std::uint16_t MaxPacketData = 0x8000;
// How often a packet is asked for again (or sent again when the calculator
// asks) before the exchange is given up: a cable that spoils a packet this
// often will not carry the transfer.
inline constexpr unsigned MaxResends = 3;

// A packet to send from the PC, with length set from the data.
std::unique_ptr<LinkPacket> MakePacket(std::uint8_t commandId, std::span<const std::uint8_t> data = {});

// Receives one packet, sending a resend request and receiving it again
// while its checksum is wrong, at most MaxResends times. A header no TI-85
// sends (a machine id of no TI link device, more data than MaxPacketData) is
// refused at once: nothing more of it is read. None when a key press broke
// it off, or when it was refused or still damaged (AbortMessage then says
// why); after none LinkAbort is 0.
std::unique_ptr<LinkPacket> ReceivePacket();
// The same, moving TransferProgress while the data bytes come in.
std::unique_ptr<LinkPacket> ReceivePacketWithProgress();

// Sends the packet with its data and computed checksum (six bytes for a
// packet of length 0). LinkAbort = 1 afterwards: a key press stopped it early.
void SendPacket(const LinkPacket& packet);
void SendPacketWithProgress(const LinkPacket& packet);

// The pause after every data byte, in either direction (1 ms unless set).
// The handshake paces every bit by itself; the pause only slows the link.
void SetDataBytePause(unsigned ms);
unsigned DataBytePause();

// How far the data bytes of the packet moving now have come: set by the
// operations with progress, at each progress step and at the end.
struct DataBytesMoved {
  std::uint32_t done = 0;
  std::uint32_t total = 0;
};
DataBytesMoved CurrentDataBytes();

// Sees every packet that crosses the link: each one received (again for
// each resend; checksumGood false when its sum was wrong, true when it has
// none; a refused header without data, checksumGood false) and each one
// sent, replies included. None by default.
using PacketWatcher = void (*)(bool sent, const LinkPacket& packet, bool checksumGood);
void WatchPackets(PacketWatcher watcher);

// Sends 0x05, command, 0x00, 0x00. LinkAbort = 1 afterwards: a byte was cut
// short or a key was pressed between bytes, and the rest was not sent.
void SendReply(std::uint8_t command);
