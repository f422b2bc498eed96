// Replies a real TI-85 does not take: a packet out of turn ends the transfer
// with a transmission error (logged, the error signal, back to idle), so a PC
// that answers wrongly cannot pass a test. After its own EXIT the calculator
// has left LINK RECV.
#include <gtest/gtest.h>

#include <functional>

#include "mini_pc.h"

namespace {

const CalcBytes QHeader = {0x0A, 0x00, 0x00, 0x01, 'Q'};
const CalcBytes RHeader = {0x0A, 0x00, 0x00, 0x01, 'R'};
const CalcBytes One = TiReal(false, 0, "1");

// The PC takes the calculator's header of X with ACK and CTS, the ACK of its
// CTS, the data and acknowledges it.
void PcTakesX(MiniPc& pc) {
  ASSERT_TRUE(pc.receivePacket());
  ASSERT_TRUE(pc.reply(0x56));
  ASSERT_TRUE(pc.reply(0x09));
  ASSERT_TRUE(pc.receivePacket());
  ASSERT_TRUE(pc.receivePacket());
  ASSERT_TRUE(pc.reply(0x56));
}

// The PC sends Q's header and data as it should, up to the calculator's ACK
// of the data.
void PcSendsQ(MiniPc& pc) {
  ASSERT_TRUE(pc.sendData(0x06, QHeader));
  ASSERT_TRUE(pc.receivePacket());
  ASSERT_TRUE(pc.receivePacket());
  ASSERT_TRUE(pc.reply(0x56));
  ASSERT_TRUE(pc.sendData(0x15, One));
  ASSERT_TRUE(pc.receivePacket());
}

struct Case {
  const char* name;
  std::function<void(Calculator&)> setUp;
  std::function<void(MiniPc&)> pc;  // ends with the wrong reply
  CalcEvent::Kind kind;             // what the calculator makes of it
  std::string logged;
  std::string notStored;  // a variable the PC sent that must not be in memory
};

TEST(CalcWrongReplies, EndTheTransferAndTheCalculatorIsIdleAgain) {
  auto sendsX = [](Calculator& c) { c.pressSend(JobOf({SampleNamed("X")})); };
  auto nothing = [](Calculator&) {};
  const Case cases[] = {
      {"the header answered by two ACKs and no CTS", sendsX,
       [](MiniPc& pc) {
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.reply(0x56));
         ASSERT_TRUE(pc.reply(0x56));
       },
       CalcEvent::Kind::Failed, "expected CTS or SKIP, got ACK", ""},
      {"CTS before the ACK of the header", sendsX,
       [](MiniPc& pc) {
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.reply(0x09));
       },
       CalcEvent::Kind::Failed, "expected ACK, got CTS", ""},
      {"the data answered by CTS", sendsX,
       [](MiniPc& pc) {
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.reply(0x56));
         ASSERT_TRUE(pc.reply(0x09));
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.reply(0x09));
       },
       CalcEvent::Kind::Failed, "expected ACK, got CTS", ""},
      {"EOT answered by CTS", sendsX,
       [](MiniPc& pc) {
         PcTakesX(pc);
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.reply(0x09));
       },
       CalcEvent::Kind::Failed, "ending the transfer (expected ACK, got CTS)", ""},
      {"data sent without the ACK of the calculator's CTS", nothing,
       [](MiniPc& pc) {
         ASSERT_TRUE(pc.sendData(0x06, QHeader));
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.sendData(0x15, One));
       },
       CalcEvent::Kind::Failed, "expected ACK, got DATA", "Q"},
      {"the next header after an unacknowledged SKIP",
       [](Calculator& c) { c.refuseNext(RefuseCode::Skip); },
       [](MiniPc& pc) {
         ASSERT_TRUE(pc.sendData(0x06, QHeader));
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.sendData(0x06, RHeader));
       },
       CalcEvent::Kind::Failed, "expected ACK, got VAR", "R"},
      {"an ACK where the next header or EOT belongs", nothing,
       [](MiniPc& pc) {
         PcSendsQ(pc);
         ASSERT_TRUE(pc.reply(0x56));
       },
       CalcEvent::Kind::Failed, "expected VAR or EOT, got ACK", ""},
      {"the next header after an acknowledged EXIT",
       [](Calculator& c) { c.refuseNext(RefuseCode::Exit); },
       [](MiniPc& pc) {
         ASSERT_TRUE(pc.sendData(0x06, QHeader));
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.receivePacket());
         ASSERT_TRUE(pc.reply(0x56));
         ASSERT_TRUE(pc.sendData(0x06, RHeader));
       },
       CalcEvent::Kind::Note, "while not in RECV", "R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalcRig rig;
    rig.pc.readLimit = 2000;
    rig.calc->setMemory({});
    c.setUp(*rig.calc);
    c.pc(rig.pc);
    EXPECT_FALSE(rig.pc.receivePacket()) << "nothing follows a wrong reply";
    EXPECT_TRUE(rig.hasEvent(c.kind, c.logged));
    if (c.kind == CalcEvent::Kind::Failed) {
      EXPECT_NE(rig.calc->trace.text().find("error signal: both lines low"), std::string::npos);
    }
    for (const CalcVariable& v : rig.calc->memory()) EXPECT_NE(v.name(), c.notStored);
    rig.pc.drive(CalcLine::Idle);
    EXPECT_TRUE(rig.pc.reply(0x6D));
    std::optional<CalcPacket> ack = rig.pc.receivePacket(), screen = rig.pc.receivePacket();
    EXPECT_TRUE(ack && ack->commandId == 0x56 && screen && screen->data.size() == 1024u)
        << "idle again: a screen request is answered";
  }
}

}  // namespace
