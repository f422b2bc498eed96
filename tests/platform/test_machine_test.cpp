#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/test_machine.h"

namespace {

// A far end that pulls the lines the test tells it to.
struct FixedFarEnd : FarEnd {
  std::uint8_t drive = LinkLine::Both;
  std::vector<std::uint8_t> seen;
  void pcDriveChanged(std::uint8_t lines) override { seen.push_back(lines); }
  std::uint8_t farDrive() override { return drive; }
};

TEST(TestMachine, RegistersAreTheWiredAndOfBothEnds) {
  TestMachine m;
  UseMachine(m);
  FixedFarEnd lpt, com;
  m.plugCable(0x378, TestMachine::PortKind::Parallel, &lpt);
  m.plugCable(0x3f8, TestMachine::PortKind::Serial, &com);

  EXPECT_EQ(PortRead(0x379), 0x30);
  PortWrite(0x378, 2);  // PC pulls A
  EXPECT_EQ(PortRead(0x379), 0x10);
  lpt.drive = LinkLine::A;  // far end pulls B as well
  EXPECT_EQ(PortRead(0x379), 0x00);
  EXPECT_EQ(lpt.seen, std::vector<std::uint8_t>{2});

  com.drive = LinkLine::A;  // far end pulls B
  EXPECT_EQ(PortRead(0x3fe), 0x20);
  PortWrite(0x3fc, 2);  // PC pulls A
  EXPECT_EQ(PortRead(0x3fe), 0x00);
  EXPECT_EQ(m.writesTo(0x3fc), std::vector<std::uint8_t>{2});
  EXPECT_EQ(PortRead(0x1234), 0xFF);
}

TEST(TestMachine, ScriptedKeyArrivesAtItsPoll) {
  TestMachine m;
  UseMachine(m);
  m.keyAfterPolls(3, Key::Esc);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(KeyWaiting());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKey(), Key::Esc);
  EXPECT_FALSE(KeyWaiting());
}

TEST(TestMachine, DelayAdvancesOnlyTheVirtualClock) {
  TestMachine m;
  UseMachine(m);
  DelayMs(200);
  DelayMs(1);
  EXPECT_EQ(m.nowMs(), 201u);
  EXPECT_EQ(m.delays(), (std::vector<unsigned>{200, 1}));
}

}  // namespace
