// A command broken off by a key in the middle of its transfer leaves the
// virtual TI-85 in that transfer until its own give-up, 1.5 s without an
// answer, as a real one. The next command, started at once, waits for it
// and then works, whether the calculator was sending (it holds its bit) or
// receiving (the lines show nothing). Both ends keep time on the test
// machine's virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "capture/held_capture.h"
#include "tests/capture/viewer_watch.h"
#include "tests/support/command_rig.h"
#include "tests/support/pausing_far_end.h"
#include "ti85_vars/var_file.h"

namespace {

using ::testing::ElementsAre;

const KeyCode Capture = Key::Ctrl('L');
const KeyCode Send = Key::Alt('s');
const KeyCode Receive = Key::Alt('r');

// A string of 600 characters: long enough to break off in the middle.
CalcVariable Long() {
  CalcBytes text = {0x58, 0x02};
  text.resize(2 + 600, 'x');
  return MakeVariable(0x0C, "LONG", text);
}

// The calculator gives a transfer up as a TI-85 does.
CalcSettings GivingUp() {
  CalcSettings settings = TestSettings();
  settings.timing.timeoutUs = 1'500'000;
  return settings;
}

struct Rig : CommandRig {
  PausingFarEnd pausing{link};
  Rig() : CommandRig(CableKind::Parallel, GivingUp(), /*pcClock=*/true) {
    plugFarEnd(pausing);
    machine.setReadTimeUs(100);
    VarFile file{false, {{Long().header, {Long().data}}}};
    EXPECT_TRUE(WriteWholeFile(path("long.85s"), *EncodeVarFile(file, nullptr)));
  }
  // Runs the command; a key is pressed once its data is 40 % through,
  // and seen at the next wait that does not end at its first look.
  void runBrokenOff(KeyCode command) {
    onScreen = [this, pressed = false]() mutable {
      if (pressed || TransferProgress.progress() < 40) return;
      pressed = true;
      machine.pushKey('q');
      pausing.pauseReads = 2;
    };
    run(command);
    onScreen = nullptr;
  }
  // The user's part in a command: the file to send, or the calculator's
  // SEND (and the name to save as, for a receive that gets that far).
  void prepare(KeyCode command, bool toTheEnd) {
    if (command == Send) saveAs("long.85s");
    if (command == Receive) {
      calc->pressSend(JobOf({Long()}));
      if (toTheEnd) saveAs("got");
    }
  }
};

struct Case {
  const char* name;
  KeyCode first, second;
  // The second command is another program's, which knows nothing of the
  // first: only what the line shows.
  bool newProgram = false;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
struct AfterAbort : ::testing::TestWithParam<Case> {};

TEST_P(AfterAbort, TheNextCommandStartedAtOnceWorks) {
  const Case& c = GetParam();
  Rig rig;
  ViewerWatch watch(rig.machine, 'x');
  rig.calc->setMemory({});
  // A dark screen: the bit the calculator holds after the abort is a 1, on
  // the line the PC's first bit pulls too.
  ScreenBitmap dark;
  dark.fill(0xFF);
  rig.calc->setScreen(dark);
  rig.prepare(c.first, false);
  rig.runBrokenOff(c.first);
  ASSERT_THAT(rig.errors(), ElementsAre("User Abort!"));

  rig.prepare(c.second, true);
  if (c.newProgram) ForgetLinkHistory();
  rig.run(c.second);
  EXPECT_THAT(rig.errors(), ElementsAre("User Abort!")) << "the second command failed";
  if (c.second == Capture) {
    EXPECT_EQ(watch.views.size(), 1u);
    EXPECT_TRUE(HeldCapture());
  }
  if (c.second == Send) {
    ASSERT_EQ(rig.calc->memory().size(), 1u);
    EXPECT_EQ(rig.calc->memory()[0].data, Long().data);
  }
  if (c.second == Receive) {
    EXPECT_TRUE(rig.fileExists("got.85s"));
  }
  EXPECT_FALSE(rig.hasEvent(CalcEvent::Kind::Failed, "both ends sending"));
}

INSTANTIATE_TEST_SUITE_P(Commands, AfterAbort,
                         ::testing::Values(Case{"CaptureAfterCapture", Capture, Capture},
                                           Case{"ReceiveAfterReceive", Receive, Receive},
                                           Case{"SendAfterSend", Send, Send},
                                           Case{"CaptureAfterSend", Send, Capture},
                                           Case{"CaptureInANewProgramAfterCapture", Capture, Capture, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A receive in a program started anew cannot tell the rest of the old
// transfer from an offer: it refuses its first bytes at once, saying why,
// and the next receive gets the variable.
TEST(ReceiveAfterAbort, InANewProgramRefusesTheRestOfTheOldTransfer) {
  Rig rig;
  rig.prepare(Receive, false);
  rig.runBrokenOff(Receive);
  ForgetLinkHistory();
  rig.run(Receive);
  ASSERT_EQ(rig.errors().size(), 2u);
  EXPECT_THAT(rig.errors()[1], ::testing::StartsWith("The calculator sent a packet no TI-85 sends (machine id 78h)"));
  rig.prepare(Receive, true);
  rig.run(Receive);
  EXPECT_EQ(rig.errors().size(), 2u);
  EXPECT_TRUE(rig.fileExists("got.85s"));
}

}  // namespace
