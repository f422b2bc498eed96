// The byte operations over a byte cable (GrayLink, SilverLink) in the
// chosen COM slot: whole bytes through the machine instead of the line
// handshake, with the same key abort, and a cable failure that ends the
// operation with the cable's own message.
#include <gtest/gtest.h>

#include "link/cable.h"
#include "link/packet.h"
#include "tests/link/link_fixture.h"

namespace {
struct ByteCableTest : LinkUiTest {
  TestByteCable cable;
  ByteCableTest() {
    machine.plugByteCable(ComBase, cable);
    useCable(CableKind::Serial);
  }
};

TEST_F(ByteCableTest, PacketsMoveAsWholeBytesAndNoLineIsTouched) {
  cable.toPc.assign({0x85, 0x15, 0x03, 0x00, 1, 2, 3, 6, 0});
  std::unique_ptr<LinkPacket> got = ReceivePacket();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->commandId, Command::DataPacket);
  EXPECT_EQ(got->data, (std::vector<std::uint8_t>{1, 2, 3}));

  const std::vector<std::uint8_t> data = {9, 8};
  SendPacket(*MakePacket(Command::VariableHeader, data));
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_EQ(cable.fromPc, PacketBytes(MachineId::Pc, Command::VariableHeader, data));
  EXPECT_TRUE(machine.writes().empty());
  EXPECT_EQ(machine.statusReads(), 0u);
  EXPECT_TRUE(ui.boxes().empty());
}

// The key also drops what the cable still queues both ways: a packet the
// PC handed over must not go on to the calculator after the abort.
TEST_F(ByteCableTest, AKeyWhileWaitingForAByteEndsTheWaitAndDropsTheCablesQueues) {
  machine.keyAfterPolls(3, 'x');
  EXPECT_EQ(ReceiveByte(), 0);
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_FALSE(machine.keyWaiting()) << "the key was not taken";
  EXPECT_EQ(cable.discards, 1u);
  LinkAbort = 0;
  machine.keyAfterPolls(2, 'x');
  EXPECT_FALSE(ReceivePacket());
  EXPECT_EQ(cable.discards, 2u);
  EXPECT_TRUE(ui.boxes().empty());
}

// A cable that keeps up with the calculator never makes a byte wait: the
// key is still seen at the next byte, not after the whole packet.
TEST_F(ByteCableTest, AKeyWhileBytesFlowWithoutWaitingStopsThePacketAtTheNextByte) {
  const std::vector<std::uint8_t> data(1000, 0x41);
  const struct {
    const char* label;
    bool sending;
  } cases[] = {{"send", true}, {"receive", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    cable.fromPc.clear();
    cable.toPc.clear();
    cable.discards = 0;
    LinkAbort = 0;
    const unsigned pollsBefore = machine.keyPolls();
    machine.keyAfterPolls(100, 'x');
    if (c.sending) {
      SendPacket(*MakePacket(Command::DataPacket, data));
      EXPECT_EQ(LinkAbort, 1);
      EXPECT_LE(cable.fromPc.size(), 101u) << "the packet went on after the key";
    } else {
      const std::vector<std::uint8_t> packet = PacketBytes(MachineId::Ti85, Command::DataPacket, data);
      cable.toPc.assign(packet.begin(), packet.end());
      EXPECT_FALSE(ReceivePacket());
    }
    EXPECT_EQ(machine.keyPolls() - pollsBefore, 100u);
    EXPECT_FALSE(machine.keyWaiting()) << "the key was not taken";
    EXPECT_EQ(cable.discards, 1u);
  }
}

TEST_F(ByteCableTest, ACableFailureMidPacketEndsItWithTheCablesReasonForTheCommand) {
  cable.toPc.assign({0x85, 0x15, 0x03});
  cable.failure = "Lost the GrayLink on /dev/ttyUSB0: its port hung up.";
  EXPECT_FALSE(ReceivePacket());
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_TRUE(ui.boxes().empty()) << "the command tells it, once";
  EXPECT_EQ(AbortMessage(), "Lost the GrayLink on /dev/ttyUSB0: its port hung up.");
  EXPECT_EQ(AbortMessage(), "User Abort!");
  EXPECT_EQ(machine.keyPolls(), 3u) << "one look per byte that moved; a failure is not waited out";
}

// A key that cuts the resend request for a damaged packet short ends the
// receive: it is not taken as the start of another attempt, which would
// wait for a packet the calculator never sends.
TEST_F(ByteCableTest, AKeyDuringTheResendRequestEndsTheReceive) {
  std::vector<std::uint8_t> bad = PacketBytes(MachineId::Ti85, Command::DataPacket, {1, 2, 3});
  bad.back() ^= 0x40;
  cable.toPc.assign(bad.begin(), bad.end());
  machine.keyAfterPolls(unsigned(bad.size()) + 1, 'x');  // at the request's first byte
  machine.keyAfterPolls(1000, 'y');                     // ends a wait for another attempt
  EXPECT_FALSE(ReceivePacket());
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_LT(machine.keyPolls(), 1000u) << "the key was taken for nothing";
  EXPECT_LT(cable.fromPc.size(), 4u) << "the request went on after the key";
  EXPECT_EQ(AbortMessage(), "User Abort!");
}

// Which bytes that came in before the command still count is the cable
// device's to say (it knows when each arrived): the ready check leaves them.
TEST_F(ByteCableTest, TheReadyCheckLeavesBytesThatArrivedBeforeToTheCable) {
  cable.toPc.assign({0x85, 0x06});
  EXPECT_TRUE(LinkPortReady());
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(ReceiveByte(), 0x85);
}
}  // namespace
