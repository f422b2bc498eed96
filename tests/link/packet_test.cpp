#include <gtest/gtest.h>

#include <vector>

#include "link/abort.h"
#include "link/packet.h"
#include "platform/byte_fields.h"
#include "tests/link/link_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PacketTest : LinkTest {
  PacketTest() { useCable(CableKind::Parallel); }
  std::vector<unsigned> onePausePerByte(std::size_t n) { return std::vector<unsigned>(n, 1); }
};

// A header-only packet is its first four bytes, whatever its length says.
struct HeaderOnlyCase {
  std::uint8_t command;
  std::uint16_t length;
};
void PrintTo(const HeaderOnlyCase& c, std::ostream* os) {
  *os << "command " << int(c.command) << ", length " << c.length;
}
struct HeaderOnly : PacketTest, ::testing::WithParamInterface<HeaderOnlyCase> {};

TEST_P(HeaderOnly, ReadsFourBytesOnly) {
  const auto [command, length] = GetParam();
  lptCalc.send(HeaderBytes(0x85, command, length)).send({0xEE, 0xEE});
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->machineId, 0x85);
  EXPECT_EQ(packet->commandId, command);
  EXPECT_EQ(packet->length, length);
  EXPECT_TRUE(packet->data.empty());
  EXPECT_EQ(lptCalc.sentCount(), 4u);  // no data, no checksum read
  EXPECT_TRUE(machine.delays().empty());
}

INSTANTIATE_TEST_SUITE_P(Packets, HeaderOnly,
                         ::testing::Values(HeaderOnlyCase{0x56, 0x0400}, HeaderOnlyCase{0x09, 7},
                                           HeaderOnlyCase{0x5A, 1}, HeaderOnlyCase{0x92, 0xFFFF},
                                           HeaderOnlyCase{0x15, 0}));

// Checksum: the data bytes summed modulo 65536, sent low byte first.
struct ChecksumCase {
  Bytes data;
  std::uint16_t sum;
};
void PrintTo(const ChecksumCase& c, std::ostream* os) {
  *os << c.data.size() << " bytes, sum " << c.sum;
}
struct Checksum : PacketTest, ::testing::WithParamInterface<ChecksumCase> {};

TEST_P(Checksum, SentAndAcceptedOnReceive) {
  const ChecksumCase& c = GetParam();
  EXPECT_EQ(ByteSum(c.data), c.sum);

  SendPacket(*MakePacket(0x15, c.data));
  Bytes wire = HeaderBytes(0x05, 0x15, std::uint16_t(c.data.size()));
  wire.insert(wire.end(), c.data.begin(), c.data.end());
  wire.push_back(std::uint8_t(c.sum));
  wire.push_back(std::uint8_t(c.sum >> 8));
  EXPECT_EQ(lptCalc.received(), wire);
  EXPECT_EQ(machine.delays(), onePausePerByte(c.data.size()));

  machine.clearDelays();
  wire[0] = 0x85;
  lptCalc.send(wire);
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->data, c.data);
  EXPECT_EQ(packet->checksum, c.sum);
  EXPECT_EQ(lptCalc.received().size(), wire.size());  // no resend request
  EXPECT_EQ(machine.delays(), onePausePerByte(c.data.size()));
}

INSTANTIATE_TEST_SUITE_P(Packets, Checksum,
                         ::testing::Values(ChecksumCase{{0x01, 0x02, 0xFF}, 0x0102},
                                           ChecksumCase{Bytes(300, 0xFF), 0x2AD4},
                                           ChecksumCase{Bytes(MaxPacketData, 0xFF), 0x8000}));

TEST_F(PacketTest, SendingLengthZeroSendsSixBytes) {
  SendPacket(*MakePacket(0x15));
  EXPECT_EQ(lptCalc.received(), Bytes({0x05, 0x15, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(machine.delays().empty());
}

TEST_F(PacketTest, BadChecksumIsAskedForAgainAndOnlyTheNewDataKept) {
  Bytes bad = PacketBytes(0x85, 0x15, {1, 2, 3, 4});
  bad.back() ^= 0x40;
  lptCalc.send(bad).receive(4).send(PacketBytes(0x85, 0x15, {9, 8}));
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->length, 2);
  EXPECT_EQ(packet->data, Bytes({9, 8}));
  EXPECT_EQ(lptCalc.received(), Bytes({0x05, 0x5A, 0x00, 0x00}));
  EXPECT_TRUE(lptCalc.scriptDone());
  EXPECT_EQ(machine.delays(), onePausePerByte(4 + 2));
}

// The calculator's data damaged again after each of three resend requests:
// the receive gives up, asks no fourth time, and says why.
TEST_F(PacketTest, APacketDamagedFourTimesIsGivenUp) {
  Bytes bad = PacketBytes(0x85, 0x15, {1, 2, 3, 4});
  bad.back() ^= 0x40;
  for (unsigned attempt = 0; attempt < MaxResends; ++attempt) lptCalc.send(bad).receive(4);
  lptCalc.send(bad);
  machine.keyAfterPolls(1000, Key::Esc);  // ends a wait for a fifth attempt
  EXPECT_EQ(ReceivePacket(), nullptr);
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_EQ(lptCalc.received().size(), 4u * MaxResends) << "a resend request after the last attempt";
  EXPECT_EQ(AbortMessage(),
            "The calculator's packet arrived damaged 4 times (a wrong checksum). Check the link cable, then try again.");
  EXPECT_TRUE(lptCalc.scriptDone());
}

// Headers no TI-85 sends are refused once their four bytes are in: nothing
// after them is read or answered, and the reason is the command's to tell.
struct RefusedHeaderCase {
  Bytes header;
  const char* why;
};
void PrintTo(const RefusedHeaderCase& c, std::ostream* os) { *os << c.why; }
struct RefusedHeader : PacketTest, ::testing::WithParamInterface<RefusedHeaderCase> {};

TEST_P(RefusedHeader, EndsTheReceiveWithItsReason) {
  const RefusedHeaderCase& c = GetParam();
  lptCalc.send(c.header).send({0x00, 0x00, 0x00});
  machine.keyAfterPolls(1000, Key::Esc);  // ends a wait for the data
  EXPECT_EQ(ReceivePacket(), nullptr);
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_EQ(lptCalc.sentCount(), 4u);
  EXPECT_TRUE(lptCalc.received().empty());
  EXPECT_EQ(AbortMessage(), std::string("The calculator sent a packet no TI-85 sends (") + c.why +
                                "), perhaps the rest of a transfer broken off. Try again.");
}

INSTANTIATE_TEST_SUITE_P(
    Packets, RefusedHeader,
    ::testing::Values(RefusedHeaderCase{HeaderBytes(0xFF, 0xFF, 0xFFFF), "machine id FFh"},
                      RefusedHeaderCase{HeaderBytes(0x95, 0x56), "machine id 95h"},
                      RefusedHeaderCase{HeaderBytes(0x85, 0x15, 0x8001),
                                        "32769 data bytes, more than a TI-85's 32768 bytes of memory"},
                      RefusedHeaderCase{HeaderBytes(0x86, 0x06, 0xFFFF),
                                        "65535 data bytes, more than a TI-85's 32768 bytes of memory"}));

TEST_F(PacketTest, KeyDuringAReceiveGivesNoneAndClearsLinkAbort) {
  // The calculator stops after the header and two data bytes.
  lptCalc.send(PacketBytes(0x85, 0x15, {1, 2, 3, 4})).stallAfterBits(6 * 8);
  machine.pushKey(Key::Esc);
  EXPECT_EQ(ReceivePacket(), nullptr);
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(PacketTest, KeyDuringASendStopsAfterTheCutByte) {
  lptCalc.stallAfterBits(5 * 8 + 3);  // header and one data byte, then three bits
  machine.pushKey(Key::Esc);
  SendPacket(*MakePacket(0x15, Bytes{1, 2, 3}));
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_EQ(lptCalc.received(), Bytes({0x05, 0x15, 0x03, 0x00, 0x01}));
  // The fourth bit's pull, released when the key breaks its wait off.
  EXPECT_EQ(machine.writesTo(LptBase).size(), 5u * 8 * 2 + 3 * 2 + 2);
  EXPECT_EQ(machine.writesTo(LptBase).back(), 3);
}

TEST_F(PacketTest, KeyBetweenTheSecondAndThirdReplyByte) {
  // The bytes never wait, so only the reply's own key checks poll: the key
  // arrives at the check after the second byte.
  machine.keyAfterPolls(2, 'x');
  SendReply(0x56);
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(lptCalc.received(), Bytes({0x05, 0x56}));
  EXPECT_EQ(machine.writesTo(LptBase).size(), 2u * 16);
}

TEST_F(PacketTest, KeyWhileTheFirstReplyByteWaits) {
  lptCalc.stallAfterBits(0);
  machine.pushKey('x');
  SendReply(0x09);
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(machine.writesTo(LptBase), Bytes({2, 3}));  // the first bit's pull, released by the key
}

TEST_F(PacketTest, ARepliedPacketEndsWithLinkAbortClear) {
  SendReply(0x92);
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_EQ(lptCalc.received(), HeaderBytes(0x05, 0x92));
}

// A flag left at 1 by an earlier abort, with a calculator that answers every
// wait at once: the next packet operations still run to the end.
TEST_F(PacketTest, AStaleAbortFlagDoesNotCutTheNextPacket) {
  LinkAbort = 1;
  lptCalc.send(PacketBytes(0x85, 0x15, {7}));
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->data, Bytes{7});

  LinkAbort = 1;
  SendPacket(*MakePacket(0x06, Bytes{1}));
  EXPECT_EQ(LinkAbort, 0);
  LinkAbort = 1;
  SendReply(0x56);
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_EQ(lptCalc.received().size(), 7u + 4u);
}

TEST_F(PacketTest, PacketsOverTheSerialCable) {
  useCable(CableKind::Serial);
  comCalc.send(PacketBytes(0x85, 0x06, {4, 0, 0x00, 1, 'A'})).receive(4);
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->data, Bytes({4, 0, 0x00, 1, 'A'}));
  SendReply(0x56);
  EXPECT_EQ(comCalc.received(), HeaderBytes(0x05, 0x56));
  EXPECT_TRUE(machine.writesTo(LptBase).empty());
}

}  // namespace
