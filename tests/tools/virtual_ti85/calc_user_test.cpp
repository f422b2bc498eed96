// The calculator's user when nobody drives it: every so often it presses
// SEND with its next sample, gives up when nobody answers, and yields to a
// PC that starts talking at the same moment.
#include <gtest/gtest.h>

#include "mini_pc.h"

namespace {

CalcSettings Offering() {
  CalcSettings s = TestSettings();
  s.offerEveryUs = 1000;  // lockstep clock: PC status reads
  s.timing.timeoutUs = 400;
  return s;
}

// The name in a variable header.
std::string HeaderName(const CalcPacket& p) {
  CalcVariable v;
  v.header = p.data;
  return v.name();
}

TEST(CalcUser, OffersItsSamplesInTurnToAListeningPc) {
  CalcRig rig(Offering());
  std::vector<std::string> firstNames;
  for (int job = 0; job < 2; ++job) {
    std::optional<CalcPacket> header = rig.pc.receivePacket();
    ASSERT_TRUE(header);
    firstNames.push_back(HeaderName(*header));
    int variables = 0;
    for (std::optional<CalcPacket> p = header; p && p->commandId == 0x06; p = rig.pc.receivePacket()) {
      ++variables;
      ASSERT_TRUE(rig.pc.reply(0x56));
      ASSERT_TRUE(rig.pc.reply(0x09));
      ASSERT_TRUE(rig.pc.receivePacket());
      ASSERT_TRUE(rig.pc.receivePacket());
      ASSERT_TRUE(rig.pc.reply(0x56));
    }
    ASSERT_TRUE(rig.pc.reply(0x56));  // the ACK of EOT
    EXPECT_EQ(variables, job == 0 ? 1 : 7);
  }
  EXPECT_EQ(firstNames, (std::vector<std::string>{"X", "Z"}));
}

// Nobody answers the first bit: the calculator releases line A, pulls both
// lines for its error signal, and offers the same job again later.
TEST(CalcUser, UnansweredOfferEndsWithTheErrorSignal) {
  CalcRig rig(Offering());
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 3000; ++i) {
    std::uint8_t l = rig.pc.lines();
    if (seen.empty() || seen.back() != l) seen.push_back(l);
  }
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ((std::vector<std::uint8_t>(seen.begin(), seen.begin() + 5)),
            (std::vector<std::uint8_t>{CalcLine::Idle, CalcLine::B, CalcLine::Idle, 0, CalcLine::Idle}))
      << "idle, A low (offer), released, both low (error signal), idle";
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Failed, "nobody answered"));
  // The job nobody took comes again: a newcomer always gets X first.
  std::optional<CalcPacket> header = rig.pc.receivePacket();
  ASSERT_TRUE(header);
  EXPECT_EQ(HeaderName(*header), "X");
}

// The PC begins its first packet while the calculator offers: both pull line
// A. The calculator gives up its offer without an error signal and serves
// the PC's packet.
TEST(CalcUser, PcTalkingDuringAnOfferWins) {
  for (bool screen : {true, false}) {
    SCOPED_TRACE(screen ? "screen request" : "variable header");
    CalcSettings settings = TestSettings();
    settings.timing.timeoutUs = 400;
    CalcRig rig(settings);
    rig.calc->pressSend();
    ASSERT_EQ(rig.pc.lines(), CalcLine::B) << "the calculator is offering";
    if (screen) {
      ASSERT_TRUE(rig.pc.reply(0x6D));
      std::optional<CalcPacket> ack = rig.pc.receivePacket(), data = rig.pc.receivePacket();
      ASSERT_TRUE(ack && data);
      EXPECT_EQ(data->data.size(), 1024u);
      ASSERT_TRUE(rig.pc.reply(0x56));
    } else {
      ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 'Q'}));
      std::optional<CalcPacket> ack = rig.pc.receivePacket(), cts = rig.pc.receivePacket();
      ASSERT_TRUE(ack && cts);
      EXPECT_EQ(cts->commandId, 0x09);
    }
    for (const TraceEntry& e : rig.calc->trace.entries()) EXPECT_EQ(e.text.find("error signal"), std::string::npos);
  }
}

}  // namespace
