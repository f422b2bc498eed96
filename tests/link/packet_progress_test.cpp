#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "link/packet.h"
#include "shell/ui_objects.h"
#include "tests/link/link_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// A value of TransferProgress, and how many bytes the calculator had moved
// when it first showed.
using Seen = std::pair<int, std::size_t>;

// Sits between the PC and the calculator and notes every change of the
// progress bar, with the calculator's byte count at that moment.
struct ProgressWatch : FarEnd {
  ByteFarEnd& calc;
  bool calcSends;
  std::vector<Seen> seen;
  int refreshes = 0;
  ProgressWatch(ByteFarEnd& c, bool sends) : calc(c), calcSends(sends) {}
  void note() {
    int value = TransferProgress.progress();
    std::size_t bytes = calcSends ? calc.sentCount() : calc.received().size();
    if (seen.empty() || seen.back().first != value) seen.push_back({value, bytes});
  }
  void pcDriveChanged(std::uint8_t lines) override {
    note();
    calc.pcDriveChanged(lines);
  }
  std::uint8_t farDrive() override {
    note();
    return calc.farDrive();
  }
};

struct ProgressTest : LinkUiTest {
  ProgressTest() {
    useCable(CableKind::Parallel);
    setProgress(TransferProgress, 50);
  }
  void watch(ProgressWatch& w) { machine.plugCable(LptBase, TestMachine::PortKind::Parallel, &w); }
  int presents() { return ui.backend().presents; }
};

TEST_F(ProgressTest, ReceiveMovesOnBytesFiveAndTenThenHundredBeforeTheChecksum) {
  Bytes data(12, 0x11);
  lptCalc.send(PacketBytes(0x85, 0x15, data));
  ProgressWatch w(lptCalc, true);
  watch(w);
  int before = presents();
  std::unique_ptr<LinkPacket> packet = ReceivePacketWithProgress();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->data, data);
  // 0 before the first byte; index 5 is the tenth byte on the wire.
  EXPECT_EQ(w.seen, (std::vector<Seen>{{0, 0}, {41, 10}, {83, 15}, {100, 16}}));
  EXPECT_EQ(presents() - before, 3);
}

// The count of bytes since the last update runs on across a resend: the
// second attempt's updates fall on its bytes 3 and 8, not 5 and 10.
TEST_F(ProgressTest, TheCountRunsOnAcrossAResend) {
  Bytes data(12, 0x11);
  Bytes bad = PacketBytes(0x85, 0x15, data);
  bad.back() ^= 0x01;
  lptCalc.send(bad).receive(4).send(PacketBytes(0x85, 0x15, data));
  ProgressWatch w(lptCalc, true);
  watch(w);
  ASSERT_NE(ReceivePacketWithProgress(), nullptr);
  EXPECT_EQ(w.seen, (std::vector<Seen>{{0, 0}, {41, 10}, {83, 15}, {100, 16}, {25, 26}, {66, 31}, {100, 34}}));
  EXPECT_EQ(lptCalc.received(), HeaderBytes(0x05, 0x5A));
}

TEST_F(ProgressTest, AHeaderOnlyPacketGoesStraightToHundred) {
  lptCalc.send(HeaderBytes(0x85, 0x56, 0x0400));
  ProgressWatch w(lptCalc, true);
  watch(w);
  int before = presents();
  ASSERT_NE(ReceivePacketWithProgress(), nullptr);
  EXPECT_EQ(TransferProgress.progress(), 100);
  EXPECT_EQ(w.seen, (std::vector<Seen>{{0, 0}}));  // 100 came after the last read
  EXPECT_EQ(presents() - before, 1);
}

TEST_F(ProgressTest, SendMovesTheSameWayWithoutStartingAtZero) {
  ProgressWatch w(lptCalc, false);
  watch(w);
  int before = presents();
  SendPacketWithProgress(*MakePacket(0x15, Bytes(12, 0x22)));
  EXPECT_EQ(w.seen, (std::vector<Seen>{{50, 0}, {41, 10}, {83, 15}, {100, 16}}));
  EXPECT_EQ(lptCalc.received().size(), 18u);
  EXPECT_EQ(presents() - before, 3);
}

TEST_F(ProgressTest, PlainOperationsLeaveTheBarAlone) {
  lptCalc.send(PacketBytes(0x85, 0x15, Bytes(12, 1)));
  int before = presents();
  ASSERT_NE(ReceivePacket(), nullptr);
  SendPacket(*MakePacket(0x15, Bytes(12, 1)));
  EXPECT_EQ(TransferProgress.progress(), 50);
  EXPECT_EQ(presents(), before);
}

}  // namespace
