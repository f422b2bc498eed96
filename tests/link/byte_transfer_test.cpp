#include <gtest/gtest.h>

#include <vector>

#include "link/cable.h"
#include "link/parallel.h"
#include "link/serial.h"
#include "tests/link/link_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Register values for one bit each, repeated.
Bytes Repeat(const Bytes& pair, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), pair.begin(), pair.end());
  return out;
}
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LinkTest, RegisterSequencesOfOneByte) {
  useCable(CableKind::Parallel);
  SendParallelByte(0x01);
  EXPECT_EQ(machine.writesTo(LptBase), Concat({2, 3}, Repeat({1, 3}, 7)));
  EXPECT_EQ(lptCalc.received(), Bytes{0x01});

  useCable(CableKind::Serial);
  SendSerialByte(0x80);
  EXPECT_EQ(machine.writesTo(ComBase + 4), Concat(Repeat({1, 3}, 7), {2, 3}));
  EXPECT_EQ(comCalc.received(), Bytes{0x80});

  // Receiving 0x01: line A first, then line B seven times; each answer is a
  // pull on the other line, then a release.
  machine.clearWrites();
  lptCalc.send({0x01});
  comCalc.send({0x01});
  useCable(CableKind::Parallel);
  EXPECT_EQ(ReceiveParallelByte(), 0x01);
  useCable(CableKind::Serial);
  EXPECT_EQ(ReceiveSerialByte(), 0x01);
  const Bytes expected = Concat({1, 3}, Repeat({2, 3}, 7));
  EXPECT_EQ(machine.writesTo(LptBase), expected);
  EXPECT_EQ(machine.writesTo(ComBase + 4), expected);
  // Only the drive registers are ever written.
  EXPECT_EQ(machine.writes().size(), 2 * expected.size());
  EXPECT_EQ(machine.keyPolls(), 0u);
}

TEST_P(EachCable, EveryByteValueBothWays) {
  const CableKind kind = GetParam();
  useCable(kind);
  ByteFarEnd& far = calc(kind);
  far.setLatency(2);  // every wait polls twice before it is answered
  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(std::uint8_t(v));

  for (std::uint8_t b : all) SendByte(b);
  EXPECT_EQ(far.received(), all);

  far.send(all);
  Bytes got;
  for (std::size_t i = 0; i < all.size(); ++i) got.push_back(ReceiveByte());
  EXPECT_EQ(got, all);
  EXPECT_GT(machine.keyPolls(), 0u);  // the waits polled, and found no key
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_TRUE(far.scriptDone());
  EXPECT_EQ(machine.writesTo(drivePort(kind)).back(), 3);
}

// The far end pulls both lines at the start of every bit and lets go once
// the PC answers on line A.
struct BothLowFarEnd : FarEnd {
  std::uint8_t pc = LinkLine::Both;
  bool answered = false;
  void pcDriveChanged(std::uint8_t lines) override {
    pc = lines;
    if (pc == LinkLine::B) answered = true;  // the PC pulls A
    if (pc == LinkLine::Both) answered = false;
  }
  std::uint8_t farDrive() override { return answered ? LinkLine::Both : 0; }
};

TEST_P(EachCable, BothLinesLowIsAZeroBitAnsweredOnLineA) {
  const CableKind kind = GetParam();
  useCable(kind);
  BothLowFarEnd far;
  machine.plugCable(kind == CableKind::Parallel ? LptBase : ComBase,
                    kind == CableKind::Parallel ? TestMachine::PortKind::Parallel
                                                : TestMachine::PortKind::Serial,
                    &far);
  EXPECT_EQ(ReceiveByte(), 0x00);
  EXPECT_EQ(machine.writesTo(drivePort(kind)), Repeat({2, 3}, 8));
}

TEST_P(EachCable, KeyWhileWaitingForTheThirdBitsAnswer) {
  const CableKind kind = GetParam();
  useCable(kind);
  calc(kind).stallAfterBits(2);
  machine.keyAfterPolls(3, 'x');

  SendByte(0x04);  // third bit is a 1: line A pulled (register 2)
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_FALSE(KeyWaiting());  // consumed
  // The third bit's pull is released when the key breaks its wait off.
  EXPECT_EQ(machine.writesTo(drivePort(kind)), Bytes({1, 3, 1, 3, 2, 3}));
}

TEST_P(EachCable, KeyWhileReceivingReturnsZero) {
  const CableKind kind = GetParam();
  useCable(kind);
  calc(kind).send({0xFF}).stallAfterBits(2);
  machine.pushKey('x');
  EXPECT_EQ(ReceiveByte(), 0x00);
  EXPECT_EQ(LinkAbort, 1);
  // Two 1 bits answered on line B, then the wait for the third bit.
  EXPECT_EQ(machine.writesTo(drivePort(kind)), Bytes({1, 3, 1, 3}));
}

// A device that stopped working breaks off a waiting byte as a key does,
// without taking a key; the abort's message is its reason, told once.
TEST_P(EachCable, ADeviceFailureBreaksOffTheWaitAndGivesTheAbortItsReason) {
  const CableKind kind = GetParam();
  useCable(kind);
  machine.pushKey('k');
  calc(kind).send({0xFF}).stallAfterBits(2);
  machine.failPortAfterReads(0, "Lost /dev/parport0: No such device.");
  EXPECT_EQ(ReceiveByte(), 0x00);
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_EQ(machine.writesTo(drivePort(kind)), Bytes({1, 3, 1, 3}));
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(AbortMessage(), "Lost /dev/parport0: No such device.");
  EXPECT_EQ(AbortMessage(), "User Abort!");
}

TEST_P(EachCable, AByteThatNeverWaitsLeavesLinkAbortAsItWas) {
  const CableKind kind = GetParam();
  useCable(kind);
  machine.pushKey('k');  // pressed, but no wait ever polls
  for (int before : {0, 1}) {
    LinkAbort = before;
    calc(kind).send({0x5A});
    EXPECT_EQ(ReceiveByte(), 0x5A);
    EXPECT_EQ(LinkAbort, before);
    SendByte(0xA5);
    EXPECT_EQ(LinkAbort, before);
  }
  EXPECT_EQ(machine.keyPolls(), 0u);
  EXPECT_TRUE(KeyWaiting());  // still there for the next poll
}

// The job's time limit counts from the last byte that moved: a byte that
// comes late but within it is taken, a silence longer than it ends the
// wait as a key does, with LinkTimedOut. Each status read takes 1 ms.
TEST_P(EachCable, TheJobLimitCountsFromTheLastByte) {
  const CableKind kind = GetParam();
  useCable(kind);
  machine.setReadTimeUs(1000);
  SetLinkJobLimit(1000);
  calc(kind).send({0x5A, 0xA5}).stallAfterBits(8);
  machine.delayMs(800);
  EXPECT_EQ(ReceiveByte(), 0x5A);
  EXPECT_EQ(LinkAbort, 0);
  const std::uint64_t lastByte = machine.nowMs();
  machine.delayMs(800);
  EXPECT_EQ(ReceiveByte(), 0x00);
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_TRUE(LinkTimedOut);
  EXPECT_EQ(machine.nowMs() - lastByte, 1000u);
  SetLinkJobLimit(0);
}

INSTANTIATE_TEST_SUITE_P(Cables, EachCable,
                         ::testing::Values(CableKind::Parallel, CableKind::Serial), CableName);

}  // namespace
