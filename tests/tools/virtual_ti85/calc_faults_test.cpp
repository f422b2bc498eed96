// Faults the calculator shows on request: a spoiled checksum, resend
// requests, a foreign machine id, a stall, switched off, not in RECV, a
// user slow to decide.
#include <gtest/gtest.h>

#include "mini_pc.h"
#include "tools/virtual_ti85/control.h"

namespace {

TEST(CalcFaults, BadChecksumOnItsNextDataPacketIsSentAgainAfterErr) {
  CalcRig rig;
  rig.calc->badChecksumNext();
  rig.calc->pressSend(JobOf({SampleNamed("X")}));
  ASSERT_TRUE(rig.pc.receivePacket());
  ASSERT_TRUE(rig.pc.reply(0x56));
  ASSERT_TRUE(rig.pc.reply(0x09));
  ASSERT_TRUE(rig.pc.receivePacket());
  std::optional<CalcPacket> bad = rig.pc.receivePacket();
  ASSERT_TRUE(bad);
  EXPECT_FALSE(bad->checksumGood);
  ASSERT_TRUE(rig.pc.reply(0x5A));
  std::optional<CalcPacket> good = rig.pc.receivePacket();
  ASSERT_TRUE(good);
  EXPECT_TRUE(good->checksumGood);
  EXPECT_EQ(good->data, bad->data);
  ASSERT_TRUE(rig.pc.reply(0x56));
  std::optional<CalcPacket> eot = rig.pc.receivePacket();
  ASSERT_TRUE(eot);
  EXPECT_EQ(eot->commandId, 0x92);
}

// A bad checksum from the PC, or the resend fault, is answered 85 5A 00 00
// and the packet is taken again.
TEST(CalcFaults, ResendRequestsToThePc) {
  struct Case {
    const char* name;
    int checksumDelta;
    unsigned resendFault;
    int expectedErrs;
  };
  for (const Case& c : {Case{"bad checksum from the PC", 1, 0, 1}, Case{"resend fault twice", 0, 2, 2}}) {
    SCOPED_TRACE(c.name);
    CalcRig rig;
    if (c.resendFault) rig.calc->resendNext(c.resendFault);
    const CalcBytes header = {0x0A, 0x00, 0x00, 0x01, 'Q'};
    int errs = 0;
    ASSERT_TRUE(rig.pc.sendData(0x06, header, c.checksumDelta));
    for (;;) {
      std::optional<CalcPacket> answer = rig.pc.receivePacket();
      ASSERT_TRUE(answer);
      if (answer->commandId != 0x5A) {
        EXPECT_EQ(answer->commandId, 0x56);
        break;
      }
      EXPECT_EQ(answer->length, 0);
      ++errs;
      ASSERT_LE(errs, 3);
      ASSERT_TRUE(rig.pc.sendData(0x06, header));
    }
    EXPECT_EQ(errs, c.expectedErrs);
    std::optional<CalcPacket> cts = rig.pc.receivePacket();
    ASSERT_TRUE(cts);
    EXPECT_EQ(cts->commandId, 0x09);
  }
}

// After its own 0x5A for a spoilt data packet the calculator takes the
// packet sent again, or, told to give up, ends with a transmission error and
// ignores the packet sent again.
TEST(CalcFaults, OnBadChecksumResendOrAbort) {
  for (const char* rule : {"resend", "abort"}) {
    SCOPED_TRACE(rule);
    const bool abort = std::string(rule) == "abort";
    CalcRig rig;
    rig.pc.readLimit = 2000;
    ASSERT_EQ(RunControlCommand(*rig.calc, std::string("on-bad-checksum ") + rule), "ok");
    const CalcBytes one = TiReal(false, 0, "1");
    ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 'Q'}));
    ASSERT_TRUE(rig.pc.receivePacket());
    ASSERT_TRUE(rig.pc.receivePacket());
    ASSERT_TRUE(rig.pc.reply(0x56));
    ASSERT_TRUE(rig.pc.sendData(0x15, one, 1));
    std::optional<CalcPacket> err = rig.pc.receivePacket();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->commandId, 0x5A);
    if (abort) {
      EXPECT_FALSE(rig.pc.receivePacket()) << "the error signal";
      rig.pc.drive(CalcLine::Idle);
    }
    ASSERT_TRUE(rig.pc.sendData(0x15, one));
    std::optional<CalcPacket> ack = rig.pc.receivePacket();
    EXPECT_EQ(ack.has_value(), !abort);
    EXPECT_EQ(rig.hasEvent(CalcEvent::Kind::Failed, "transmission error: receiving data (bad checksum)"), abort);
    bool stored = false;
    for (const CalcVariable& v : rig.calc->memory()) stored |= v.name() == "Q";
    EXPECT_EQ(stored, !abort);
  }
}

TEST(CalcFaults, ForeignMachineIdOnEveryPacket) {
  CalcRig rig;
  rig.calc->setMachineId(0x86);
  ASSERT_TRUE(rig.pc.reply(0x6D));
  std::optional<CalcPacket> ack = rig.pc.receivePacket(), data = rig.pc.receivePacket();
  ASSERT_TRUE(ack && data);
  EXPECT_EQ(ack->machineId, 0x86);
  EXPECT_EQ(data->machineId, 0x86);
}

TEST(CalcFaults, StallAfterSomeBitsUntilResumed) {
  CalcRig rig;
  rig.pc.readLimit = 3000;
  rig.calc->stallAfterBits(12);
  rig.calc->pressSend(JobOf({SampleNamed("X")}));
  EXPECT_EQ(rig.pc.receiveByte(), 0x85);
  EXPECT_FALSE(rig.pc.receiveByte()) << "four bits of the command id, then nothing";
  EXPECT_EQ(rig.link.calcDrive(), CalcLine::Idle) << "stalled between bits, lines released";
  rig.pc.drive(CalcLine::Idle);
  rig.calc->resume();
  // Abandoned: idle again and answering.
  ASSERT_TRUE(rig.pc.reply(0x6D));
  std::optional<CalcPacket> ack = rig.pc.receivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->commandId, 0x56);
}

TEST(CalcFaults, SwitchedOffAnswersNothingUntilSwitchedOn) {
  CalcRig rig;
  rig.pc.readLimit = 3000;
  rig.calc->powerOff();
  EXPECT_FALSE(rig.pc.reply(0x6D));
  EXPECT_EQ(rig.pc.lines(), CalcLine::B) << "only the PC's own pull of line A";
  rig.pc.drive(CalcLine::Idle);
  rig.calc->powerOn();
  ASSERT_TRUE(rig.pc.reply(0x6D));
  ASSERT_TRUE(rig.pc.receivePacket());
}

TEST(CalcFaults, SwitchedOffInTheMiddleOfATransferDropsIt) {
  CalcRig rig;
  rig.pc.readLimit = 3000;
  rig.calc->pressSend(JobOf({SampleNamed("X")}));
  ASSERT_TRUE(rig.pc.receivePacket());
  rig.calc->powerOff();
  EXPECT_EQ(rig.link.calcDrive(), CalcLine::Idle);
  EXPECT_FALSE(rig.pc.reply(0x56));
}

// Out of LINK RECV a variable header gets no answer at all: neither the
// resend fault nor a bad checksum draws a 0x5A there. The resend fault waits
// for the next header the calculator answers.
TEST(CalcFaults, NotInRecvLeavesAVariableHeaderUnanswered) {
  struct Case {
    const char* name;
    unsigned resendFault;
    int checksumDelta;
  };
  for (const Case& c : {Case{"plain", 0, 0}, Case{"resend fault", 1, 0}, Case{"bad checksum", 0, 1}}) {
    SCOPED_TRACE(c.name);
    CalcRig rig;
    rig.pc.readLimit = 3000;
    rig.calc->setReceiving(false);
    if (c.resendFault) rig.calc->resendNext(c.resendFault);
    const CalcBytes header = {0x0A, 0x00, 0x00, 0x01, 'Q'};
    ASSERT_TRUE(rig.pc.sendData(0x06, header, c.checksumDelta));
    EXPECT_FALSE(rig.pc.receivePacket());
    // The screen dump still works: it needs no user.
    ASSERT_TRUE(rig.pc.reply(0x6D));
    ASSERT_TRUE(rig.pc.receivePacket());
    ASSERT_TRUE(rig.pc.receivePacket());
    ASSERT_TRUE(rig.pc.reply(0x56));
    rig.calc->setReceiving(true);
    ASSERT_TRUE(rig.pc.sendData(0x06, header));
    std::optional<CalcPacket> answer = rig.pc.receivePacket();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->commandId, c.resendFault ? 0x5A : 0x56);
  }
}

// ACK at once, the decision later: the PC waits through the user's pause.
TEST(CalcFaults, DecisionComesAfterTheUsersDelay) {
  CalcRig rig;
  rig.calc->setDecideDelay(5000);  // lockstep clock: 5000 PC status reads
  ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 'Q'}));
  ASSERT_TRUE(rig.pc.receivePacket());
  const std::uint64_t ackedAt = rig.link.reads();
  rig.pc.readLimit = 10000;
  std::optional<CalcPacket> cts = rig.pc.receivePacket();
  ASSERT_TRUE(cts);
  EXPECT_EQ(cts->commandId, 0x09);
  EXPECT_GE(rig.link.reads() - ackedAt, 5000u);
}

}  // namespace
