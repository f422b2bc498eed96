// Commands given while the calculator runs: their answers, and that they
// take effect on the link.
#include <gtest/gtest.h>

#include <string>

#include "mini_pc.h"
#include "tests/support/corpus.h"
#include "tools/virtual_ti85/control.h"

namespace {

TEST(CalcControl, AnswersOkOrSaysWhatIsWrong) {
  // One calculator takes all the rows in turn, so a setting made by one row is still in force when
  // later rows run; their order is part of the test.
  CalcRig rig;
  struct Case {
    std::string line;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"# a comment", true},
      {"status", true},
      {"refuse skip", true},
      {"refuse memory 2", true},
      {"refuse 7", true},
      {"accept", true},
      {"refuse maybe", false},
      {"refuse skip 0", false},
      {"refuse 300", false},
      {"conflict skip", true},
      {"conflict rename", false},
      {"memory 1000", true},
      {"memory lots", false},
      {"delay", false},
      {"on-bad-checksum abort", true},
      {"on-bad-checksum maybe", false},
      {"machine-id 86", true},
      {"machine-id zz", false},
      {"machine-id 100", false},
      {"recv maybe", false},
      {"send-var NOSUCH", false},
      {"send " + CorpusFile("other/vroom_slvl_BLANK.85S"), false},
      {"send " + CorpusFile("ti85/tilibs_backup.86b") + " " + CorpusFile("ti85/tilibs_AA.85N"), false},
      {"screen /no/such/file.pbm", false},
      {"frobnicate", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string answer = RunControlCommand(*rig.calc, c.line);
    // Searching from position 0 makes this a prefix test: "ok: 3 screens" would pass as ok, while
    // "error: " further into the text gives npos and fails.
    EXPECT_EQ(answer.rfind(c.ok ? "ok" : "error: ", 0), 0u) << answer;
  }
}

TEST(CalcControl, CommandsReachTheLink) {
  SKIP_WITHOUT_CORPUS();
  CalcRig rig;
  ASSERT_EQ(RunControlCommand(*rig.calc, "refuse exit"), "ok");
  // Header for a variable of 10 data bytes (0A 00, low byte first), type 0, with a one-letter
  // name, Q.
  ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 'Q'}));
  // The ACK comes first; the user's decision follows as a packet of its own.
  ASSERT_TRUE(rig.pc.receivePacket());
  std::optional<CalcPacket> decision = rig.pc.receivePacket();
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->data, CalcBytes{RefuseCode::Exit});
  // An exit refusal ends the transfer only once acknowledged; without this the calculator would
  // still be waiting when the send below is asked for.
  ASSERT_TRUE(rig.pc.reply(0x56));

  ASSERT_EQ(RunControlCommand(*rig.calc, "send " + CorpusFile("ti85/tilibs_AA.85N")), "ok");
  std::optional<CalcPacket> header = rig.pc.receivePacket();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->commandId, 0x06);
  // The name closes the header, so the last byte is its last letter.
  EXPECT_EQ(header->data.back(), 'A');
}

}  // namespace
