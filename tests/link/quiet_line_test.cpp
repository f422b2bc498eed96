// The wait at a command's start for a line that falls quiet: what it waits
// for on each cable, what it leaves alone, and its bounds, on the test
// machine's virtual clock (each look a millisecond apart).
#include <gtest/gtest.h>

#include "link/abort.h"
#include "link/cable.h"
#include "link/quiet_line.h"
#include "tests/link/link_fixture.h"

namespace {

// A calculator that was sending when the PC stopped answering: it holds its
// bit (line A low) until its give-up at `giveUpMs`, gives the error signal
// (both lines low, for one look) and lets go. Without a give-up it holds on.
struct HeldBit : FarEnd {
  HeldBit(TestMachine& machine, std::optional<std::uint64_t> giveUpMs) : machine(machine), giveUpMs(giveUpMs) {}
  void pcDriveChanged(std::uint8_t) override {}
  std::uint8_t farDrive() override {
    if (!giveUpMs || machine.nowMs() < *giveUpMs) return LinkLine::B;
    if (!pulsed) {
      pulsed = true;
      return 0;
    }
    return LinkLine::Both;
  }
  TestMachine& machine;
  std::optional<std::uint64_t> giveUpMs;
  bool pulsed = false;
};

struct QuietLine : LinkTest {
  QuietLine() { useCable(CableKind::Parallel); }
  void plug(FarEnd& far) {
    machine.unplugCable(LptBase);
    machine.plugCable(LptBase, TestMachine::PortKind::Parallel, &far);
  }
};

TEST_F(QuietLine, AQuietLineCostsOneLookOnEitherCable) {
  for (LinkOpener opener : {LinkOpener::Pc, LinkOpener::Calculator}) {
    EXPECT_TRUE(AwaitQuietLine(opener));
    TestByteCable cable;
    machine.plugByteCable(ComBase, cable);
    useCable(CableKind::Serial);
    EXPECT_TRUE(AwaitQuietLine(opener));
    useCable(CableKind::Parallel);
  }
  EXPECT_TRUE(machine.delays().empty());
  EXPECT_EQ(machine.keyPolls(), 0u);
}

// The PC waits for a held bit to be given up, and a moment more for the
// error signal to pass; a receive leaves the held line to the command (it
// may be the calculator's offer).
TEST_F(QuietLine, AHeldBitIsWaitedOutOnlyWhenThePcSpeaksFirst) {
  HeldBit far(machine, 1200);
  plug(far);
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Calculator));
  EXPECT_EQ(machine.nowMs(), 0u);
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_GE(machine.nowMs(), 1200u);
  EXPECT_LE(machine.nowMs(), 1210u);
  EXPECT_EQ(SettledLines(ChosenStatusPort()), LineBits::Both);
}

// A line that never falls quiet (a cable shorted, a calculator that never
// gives up) is waited for QuietLineLimitMs; a key or the job's time limit
// ends the wait first.
TEST_F(QuietLine, TheWaitIsBoundedAndEndsWithAKeyOrTheJobLimit) {
  HeldBit far(machine, std::nullopt);
  plug(far);
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_GE(machine.nowMs(), QuietLineLimitMs);
  EXPECT_LE(machine.nowMs(), QuietLineLimitMs + 2);

  const std::uint64_t start = machine.nowMs();
  machine.keyAfterPolls(100, Key::Esc);
  EXPECT_FALSE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_EQ(LinkAbort, 1);
  EXPECT_FALSE(LinkTimedOut);
  EXPECT_LT(machine.nowMs() - start, 200u);

  const std::uint64_t limited = machine.nowMs();
  SetLinkJobLimit(700);
  EXPECT_FALSE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_TRUE(LinkTimedOut);
  EXPECT_EQ(machine.nowMs() - limited, 700u);
  SetLinkJobLimit(0);
}

// On a byte cable the bytes still coming are what is under way. The PC
// drops them and waits until none has come for FarEndDoneMs (the
// calculator may wait for an answer to them); a receive keeps them.
TEST_F(QuietLine, BytesStillComingAreDroppedOnlyWhenThePcSpeaksFirst) {
  TestByteCable cable;
  machine.plugByteCable(ComBase, cable);
  useCable(CableKind::Serial);
  cable.toPc.assign({0x00, 0x00, 0x00, 0x85});
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Calculator));
  EXPECT_EQ(cable.toPc.size(), 4u);
  EXPECT_EQ(machine.nowMs(), 0u);
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_TRUE(cable.toPc.empty());
  EXPECT_GE(machine.nowMs(), FarEndDoneMs);
  EXPECT_LE(machine.nowMs(), FarEndDoneMs + 2);
}

// A calculator still sending what another process broke off: the device's
// open dropped what had come in, and its next byte is a moment away. The
// first look waits for it, so the command does not talk over the calculator.
TEST_F(QuietLine, ACalculatorStillSendingAfterTheOpenIsWaitedFor) {
  TestByteCable cable;
  machine.plugByteCable(ComBase, cable);
  useCable(CableKind::Serial);
  for (std::uint64_t ms = 5; ms <= 100; ++ms) cable.arriving.push_back({ms, 0x55});
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_TRUE(cable.arriving.empty());
  EXPECT_GE(machine.nowMs(), 100 + FarEndDoneMs);
  EXPECT_LE(machine.nowMs(), 100 + FarEndDoneMs + 2);

  // Nothing coming: the one look waits ByteCableLookMs and no more.
  cable.arriving.push_back({machine.nowMs() + 60'000, 0x55});
  const std::uint64_t quiet = machine.nowMs();
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_EQ(machine.nowMs() - quiet, ByteCableLookMs);
}

// An exchange broken off right after bytes moved: the calculator may be in
// the middle of receiving, where the lines show nothing, so the next
// command waits for its give-up whoever speaks first. One broken off long
// after the last byte (a calculator that never answered) costs nothing.
TEST_F(QuietLine, AnExchangeBrokenOffJustAfterBytesMovedIsWaitedOut) {
  for (LinkOpener opener : {LinkOpener::Pc, LinkOpener::Calculator}) {
    SendByte(0x05);
    const std::uint64_t brokenOff = machine.nowMs();
    NoteLinkBrokenOff();
    EXPECT_TRUE(AwaitQuietLine(opener));
    EXPECT_GE(machine.nowMs() - brokenOff, FarEndDoneMs);
    EXPECT_LE(machine.nowMs() - brokenOff, FarEndDoneMs + 2);
  }
  SendByte(0x05);
  machine.delayMs(CalculatorGiveUpMs);
  NoteLinkBrokenOff();
  const std::uint64_t later = machine.nowMs();
  EXPECT_TRUE(AwaitQuietLine(LinkOpener::Pc));
  EXPECT_EQ(machine.nowMs(), later);
}

}  // namespace
