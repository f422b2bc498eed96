// The calculator against the program's own link code (byte operations and
// packets on the parallel cable), for the cases where both ends' habits
// meet: the PC's first bit colliding with an offer, the PC's resend request,
// the PC framing of the calculator's junk lengths.
#include <gtest/gtest.h>

#include "link/abort.h"
#include "link/packet.h"
#include "link/parallel.h"
#include "link/port_select.h"
#include "platform/machine.h"
#include "mini_pc.h"

namespace {

constexpr std::uint16_t ComBase = 0x3F8;

struct PcCodeRig : CalcRig {
  explicit PcCodeRig(CalcSettings settings = TestSettings(), CableKind cable = CableKind::Parallel)
      : CalcRig(settings) {
    UseMachine(machine);
    LinkPort = LinkPortState{};
    LinkPort.lptBase = PcBase;
    LinkPort.lptNumber = 1;
    LinkPort.lptCount = 1;
    LinkPort.cableKind = cable;
    if (cable == CableKind::Serial) {
      machine.unplugCable(PcBase);
      machine.plugCable(ComBase, TestMachine::PortKind::Serial, &link);
      LinkPort.lptNumber = 0;
      LinkPort.comBase = ComBase;
      LinkPort.comNumber = 1;
      LinkPort.comCount = 1;
    }
    LinkAbort = 0;
    // A broken exchange ends with a key press instead of a hung test.
    machine.keyAfterPolls(2'000'000, Key::Esc);
  }
};

class OnEitherCable : public ::testing::TestWithParam<CableKind> {};

TEST_P(OnEitherCable, ScreenRequestCollidingWithAnOfferIsAnswered) {
  CalcSettings settings = TestSettings();
  settings.timing.timeoutUs = 300;
  PcCodeRig rig(settings, GetParam());
  rig.calc->pressSend();  // the calculator pulls line A for 0x85
  SendReply(Command::ScreenRequest);
  ASSERT_EQ(LinkAbort, 0);
  std::unique_ptr<LinkPacket> ack = ReceivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->machineId, 0x85);
  EXPECT_EQ(ack->commandId, Command::Acknowledge);
  std::unique_ptr<LinkPacket> screen = ReceivePacket();
  ASSERT_TRUE(screen);
  ScreenBitmap home = HomeScreen();
  EXPECT_EQ(screen->data, CalcBytes(home.begin(), home.end()));
  SendReply(Command::Acknowledge);
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::ScreenSent, ""));
}

INSTANTIATE_TEST_SUITE_P(Cables, OnEitherCable, ::testing::Values(CableKind::Parallel, CableKind::Serial),
                         [](const auto& info) { return info.param == CableKind::Parallel ? "Lpt" : "Com"; });

TEST(CalcWithPcCode, PcReceivesAVariableAndResendsOverABadChecksum) {
  PcCodeRig rig;
  rig.calc->badChecksumNext();
  rig.calc->pressSend(JobOf({SampleNamed("S")}));
  std::unique_ptr<LinkPacket> header = ReceivePacket();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->commandId, Command::VariableHeader);
  SendReply(Command::Acknowledge);
  SendReply(Command::ClearToSend);
  std::unique_ptr<LinkPacket> ack = ReceivePacket();
  ASSERT_TRUE(ack);
  std::unique_ptr<LinkPacket> data = ReceivePacket();  // sends 0x5A once inside
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data, SampleNamed("S").data);
  SendReply(Command::Acknowledge);
  std::unique_ptr<LinkPacket> eot = ReceivePacket();
  ASSERT_TRUE(eot);
  EXPECT_EQ(eot->commandId, Command::EndOfTransmission);
  SendReply(Command::Acknowledge);
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "string 'S'"));
}

TEST(CalcWithPcCode, PcSendsAVariableTheCalculatorStores) {
  PcCodeRig rig;
  const CalcVariable v = MakeVariable(0x00, "R", TiReal(true, 2, "125"));
  std::unique_ptr<LinkPacket> header = MakePacket(Command::VariableHeader, v.header);
  SendPacket(*header);
  std::unique_ptr<LinkPacket> ack = ReceivePacket(), cts = ReceivePacket();
  ASSERT_TRUE(ack && cts);
  EXPECT_EQ(ack->length, 5) << "the junk length is kept, and no data was read";
  EXPECT_EQ(cts->commandId, Command::ClearToSend);
  SendReply(Command::Acknowledge);
  SendPacket(*MakePacket(Command::DataPacket, v.data));
  ack = ReceivePacket();
  ASSERT_TRUE(ack);
  SendReply(Command::EndOfTransmission);
  ack = ReceivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->commandId, Command::Acknowledge);
  bool stored = false;
  for (const CalcVariable& m : rig.calc->memory()) stored |= m.name() == "R" && m.data == v.data;
  EXPECT_TRUE(stored);
}

}  // namespace

namespace {

// The receive command's packet order: ACK and CTS after each header, the
// calculator's ACK, the data, ACK; the next packet is answered after 200 ms;
// after a backup's third part two ACKs. Returns the headers and data in order.
std::vector<std::unique_ptr<LinkPacket>> PcReceivesATransfer() {
  std::vector<std::unique_ptr<LinkPacket>> got;
  std::unique_ptr<LinkPacket> header = ReceivePacket();
  while (header && header->commandId == Command::VariableHeader) {
    const bool backup = header->data.size() > 2 && header->data[2] == 0x1D;
    SendReply(Command::Acknowledge);
    SendReply(Command::ClearToSend);
    if (!ReceivePacket()) return got;
    got.push_back(std::move(header));
    for (int part = 0; part < (backup ? 3 : 1); ++part) {
      std::unique_ptr<LinkPacket> data = ReceivePacketWithProgress();
      if (!data) return got;
      got.push_back(std::move(data));
      SendReply(Command::Acknowledge);
    }
    if (backup) {
      SendReply(Command::Acknowledge);
      return got;
    }
    header = ReceivePacket();
    DelayMs(200);
  }
  SendReply(Command::Acknowledge);
  return got;
}

TEST(CalcWithPcCode, EveryJobOfTheCycleReachesTheReceiveCommandsPacketOrder) {
  PcCodeRig rig;
  const std::vector<CalcVariable> vars = SampleVariables();
  const std::size_t expected[] = {2, 2 * (vars.size() - 1), 4};
  for (std::size_t job = 0; job < 3; ++job) {
    SCOPED_TRACE(job);
    rig.calc->pressSend();
    std::vector<std::unique_ptr<LinkPacket>> got = PcReceivesATransfer();
    ASSERT_EQ(got.size(), expected[job]);
    for (const auto& p : got) EXPECT_EQ(p->machineId, 0x85);
  }
  // The second ACK after the backup went to an idle calculator, which is
  // still ready for the next exchange.
  SendReply(Command::ScreenRequest);
  std::unique_ptr<LinkPacket> ack = ReceivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->commandId, Command::Acknowledge);
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "memory backup"));
}

// A refusal with reason 1 or 3 ends the transfer once the PC has
// acknowledged it; without the acknowledge the calculator gives up after its
// time-out and says so. Either way it takes the next send as a new transfer:
// after out of memory at once, after EXIT once its user is back in LINK RECV.
TEST(CalcWithPcCode, ARefusalThatEndsTheTransferWaitsForItsAcknowledge) {
  for (std::uint8_t code : {RefuseCode::Exit, RefuseCode::OutOfMemory}) {
    for (bool acknowledged : {true, false}) {
      SCOPED_TRACE(std::to_string(code) + (acknowledged ? " acknowledged" : " unacknowledged"));
      CalcSettings settings = TestSettings();
      settings.timing.timeoutUs = 300;
      PcCodeRig rig(settings);
      rig.calc->refuseNext(code);
      const CalcVariable q = MakeVariable(0x00, "Q", TiReal(false, 0, "2"));
      SendPacket(*MakePacket(Command::VariableHeader, q.header));
      ASSERT_TRUE(ReceivePacket());  // ACK
      std::unique_ptr<LinkPacket> refusal = ReceivePacket();
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->commandId, Command::Refusal);
      if (acknowledged) SendReply(Command::Acknowledge);
      // Time passes with the PC's looks at the lines: past the calculator's
      // time-out and its error signal.
      for (int look = 0; look < 1000; ++look) PortRead(PcBase + 1);
      EXPECT_EQ(rig.hasEvent(CalcEvent::Kind::Failed, "waiting for the acknowledge of a refusal"), !acknowledged);
      // ... the command ends here; the user sends again.
      if (code == RefuseCode::Exit) rig.calc->setReceiving(true);
      SendPacket(*MakePacket(Command::VariableHeader, q.header));
      ASSERT_TRUE(ReceivePacket());
      std::unique_ptr<LinkPacket> cts = ReceivePacket();
      ASSERT_TRUE(cts);
      EXPECT_EQ(cts->commandId, Command::ClearToSend);
      SendReply(Command::Acknowledge);
      SendPacket(*MakePacket(Command::DataPacket, q.data));
      ASSERT_TRUE(ReceivePacket());
      SendReply(Command::EndOfTransmission);
      ASSERT_TRUE(ReceivePacket());
      bool stored = false;
      for (const CalcVariable& m : rig.calc->memory()) stored |= m.name() == "Q";
      EXPECT_TRUE(stored);
    }
  }
}

// After a refusal with reason 1 or 3 and its acknowledge the user's next
// command may be a screen capture.
TEST(CalcWithPcCode, ScreenRequestAfterAnUnacknowledgedRefusalIsAnswered) {
  for (std::uint8_t code : {RefuseCode::Exit, RefuseCode::OutOfMemory}) {
    SCOPED_TRACE(int(code));
    PcCodeRig rig;
    rig.calc->refuseNext(code);
    SendPacket(*MakePacket(Command::VariableHeader, MakeVariable(0x00, "Q", TiReal(false, 0, "2")).header));
    ASSERT_TRUE(ReceivePacket());  // ACK
    std::unique_ptr<LinkPacket> refusal = ReceivePacket();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->commandId, Command::Refusal);
    SendReply(Command::Acknowledge);
    SendReply(Command::ScreenRequest);
    std::unique_ptr<LinkPacket> ack = ReceivePacket();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->commandId, Command::Acknowledge);
    std::unique_ptr<LinkPacket> screen = ReceivePacket();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->data.size(), 1024u);
    SendReply(Command::Acknowledge);
  }
}

}  // namespace
