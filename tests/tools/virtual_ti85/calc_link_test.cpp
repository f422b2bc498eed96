// The calculator's bit handshake against a small PC end, byte by byte.
#include <gtest/gtest.h>

#include "mini_pc.h"
#include "tools/virtual_ti85/calc_link.h"

namespace {

// A CalcLink on a lockstep cable, running `body` on the calculator's thread.
struct LinkRig {
  TestMachine machine;
  LockstepLink lines;
  Trace trace;
  CalcLink link{lines, trace, [] { return false; }};
  MiniPc pc{machine};

  explicit LinkRig(std::uint64_t timeoutUs = 0) {
    link.timing = {0, timeoutUs, 0};
    machine.plugCable(PcBase, TestMachine::PortKind::Parallel, &lines);
  }
  void run(std::function<void()> body) { lines.start(std::move(body)); }
  ~LinkRig() { lines.shutdown(); }
};

class ByteValues : public ::testing::TestWithParam<std::uint8_t> {};

TEST_P(ByteValues, CalculatorReceivesWhatThePcSends) {
  LinkRig rig;
  std::uint8_t got = 0;
  LinkStatus status = LinkStatus::Abandoned;
  rig.run([&] { status = rig.link.receiveByte(got, true); });
  ASSERT_TRUE(rig.pc.sendByte(GetParam()));
  rig.lines.shutdown();
  EXPECT_EQ(status, LinkStatus::Ok);
  EXPECT_EQ(got, GetParam());
  EXPECT_EQ(rig.pc.lines(), CalcLine::Idle);
}

TEST_P(ByteValues, PcReceivesWhatTheCalculatorSends) {
  LinkRig rig;
  LinkStatus status = LinkStatus::Abandoned;
  rig.run([&] { status = rig.link.sendByte(GetParam()); });
  std::optional<std::uint8_t> got = rig.pc.receiveByte();
  rig.lines.shutdown();
  EXPECT_EQ(status, LinkStatus::Ok);
  EXPECT_EQ(got, GetParam());
  EXPECT_EQ(rig.lines.calcDrive(), CalcLine::Idle);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ByteValues, ::testing::Values(0x00, 0x01, 0x80, 0xA5, 0x5A, 0xFF));

TEST(CalcLink, TwoBytesBackToBackAreBothSeenBecauseEveryReleaseIsReported) {
  LinkRig rig;
  rig.run([&] {
    rig.link.sendByte(0x00);
    rig.link.sendByte(0xFF);
  });
  EXPECT_EQ(rig.pc.receiveByte(), 0x00);
  EXPECT_EQ(rig.pc.receiveByte(), 0xFF);
}

TEST(CalcLink, UnansweredBitTimesOutAndReleasesItsLine) {
  LinkRig rig(500);
  LinkStatus status = LinkStatus::Ok;
  rig.run([&] { status = rig.link.sendByte(0x85); });
  // The PC only watches: the calculator holds line A for its first bit
  // until its time-out (500 status reads on the lockstep clock) has passed.
  EXPECT_EQ(rig.pc.lines(), CalcLine::B);
  ASSERT_TRUE(rig.pc.waitFor(LineCondition::BothHigh()));
  EXPECT_GE(rig.lines.reads(), 500u);
  rig.lines.shutdown();
  EXPECT_EQ(status, LinkStatus::Timeout);
  EXPECT_EQ(rig.lines.calcDrive(), CalcLine::Idle);
}

// Both ends start a 1 bit on line A at once. The calculator gives up its
// bit without an error pulse and answers the PC's bit, still in progress.
TEST(CalcLink, CollisionOnLineAMakesTheCalculatorTheReceiver) {
  for (bool pcFirst : {false, true}) {
    SCOPED_TRACE(pcFirst ? "PC pulls first" : "calculator pulls first");
    LinkRig rig(300);
    LinkStatus first = LinkStatus::Ok, second = LinkStatus::Abandoned;
    std::uint8_t got = 0;
    auto body = [&] {
      first = rig.link.sendByte(0x85);
      if (first == LinkStatus::Collision) second = rig.link.receiveByte(got);
    };
    if (pcFirst) {
      rig.pc.drive(CalcLine::B);  // A low: the PC's first bit of 0x05
      rig.run(body);
    } else {
      rig.run(body);
      rig.pc.drive(CalcLine::B);
    }
    // Finish the PC's byte from its first bit's wait for B on.
    ASSERT_TRUE(rig.pc.waitFor(LineCondition::Low(CalcLine::B)));
    rig.pc.drive(CalcLine::Idle);
    ASSERT_TRUE(rig.pc.waitFor(LineCondition::High(CalcLine::B)));
    for (int bit = 1; bit < 8; ++bit) {
      const bool one = (0x05 >> bit) & 1;
      const std::uint8_t own = one ? CalcLine::A : CalcLine::B, answer = one ? CalcLine::B : CalcLine::A;
      rig.pc.drive(CalcLine::Idle & ~own);
      ASSERT_TRUE(rig.pc.waitFor(LineCondition::Low(answer)));
      rig.pc.drive(CalcLine::Idle);
      ASSERT_TRUE(rig.pc.waitFor(LineCondition::High(answer)));
    }
    rig.lines.shutdown();
    EXPECT_EQ(first, LinkStatus::Collision);
    EXPECT_EQ(second, LinkStatus::Ok);
    EXPECT_EQ(got, 0x05);
  }
}

TEST(CalcLink, BothLinesPulledByThePcIsAnErrorSignal) {
  LinkRig rig;
  LinkStatus status = LinkStatus::Ok;
  rig.run([&] {
    std::uint8_t b;
    status = rig.link.receiveByte(b, true);
  });
  rig.pc.drive(0);
  rig.pc.drive(CalcLine::Idle);
  rig.lines.shutdown();
  EXPECT_EQ(status, LinkStatus::ErrorSignal);
}

// A data command's packet is framed by its command id: the length field of
// a header-only packet is never trusted.
TEST(CalcLink, PacketFramingFollowsTheCommandId) {
  LinkRig rig;
  CalcPacket ack, var;
  rig.run([&] {
    rig.link.receivePacket(ack, true);
    rig.link.receivePacket(var, true);
  });
  ASSERT_TRUE(rig.pc.sendBytes({0x05, 0x56, 0x00, 0x04}));  // ACK with a junk length
  ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 0x41}));
  rig.lines.shutdown();
  EXPECT_EQ(ack.length, 0x0400);
  EXPECT_TRUE(ack.data.empty());
  EXPECT_EQ(var.data, (CalcBytes{0x0A, 0x00, 0x00, 0x01, 0x41}));
  EXPECT_EQ(var.checksum, 0x004C);
  EXPECT_TRUE(var.checksumGood);
}

// A PC that answers every change at once, on a clock that only the
// calculator's own pauses and line changes move: each change costs
// `changeUs`, as a write to the socket does.
struct PromptPc : CalcLines {
  std::uint64_t clock = 0, changeUs = 0;
  std::uint8_t calc = CalcLine::Idle;
  std::vector<std::uint64_t> changes;  // when each of the calculator's changes began

  void drive(std::uint8_t lines) override {
    changes.push_back(clock);
    calc = lines;
    clock += changeUs;
  }
  // The PC holds the other line low while the calculator holds one.
  std::uint8_t lines() override {
    if (calc == CalcLine::Idle) return CalcLine::Idle;
    return 0;
  }
  WaitResult waitUntil(LineCondition condition, std::optional<std::uint64_t>) override {
    return condition.met(lines()) ? WaitResult::Met : WaitResult::TimedOut;
  }
  std::uint64_t nowUs() override { return clock; }
  void pause(std::uint64_t us) override { clock += us; }
  void wake() override {}
  void clearWake() override {}
};

// Half a bit lies between the starts of two changes however long a change
// takes to make: the time a write takes is not added to every half bit.
TEST(CalcLink, ItsOwnChangesStartHalfABitApart) {
  for (std::uint64_t changeUs : {0, 1, 7}) {
    SCOPED_TRACE(changeUs);
    PromptPc pc;
    pc.changeUs = changeUs;
    Trace trace;
    CalcLink link(pc, trace, [] { return false; });
    link.timing = {60, 0, 0};
    ASSERT_EQ(link.sendByte(0xA5), LinkStatus::Ok);
    ASSERT_EQ(pc.changes.size(), 16u);
    for (std::size_t i = 1; i < pc.changes.size(); ++i) EXPECT_EQ(pc.changes[i] - pc.changes[i - 1], 30u) << i;
  }
}

}  // namespace
