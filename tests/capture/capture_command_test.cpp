// The LCD capture against the virtual TI-85, as the user runs it (Ctrl+L,
// then Ctrl+V): what the calculator sends, what the viewer draws in the
// frame buffer while it waits for its key, what is held afterwards and what
// the LCD menu offers. Replies no calculator sends come from a script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "capture/held_capture.h"
#include "capture/viewer.h"
#include "link/silence.h"
#include "tests/capture/viewer_watch.h"
#include "tests/support/byte_far_end.h"
#include "tests/support/command_rig.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const KeyCode Capture = Key::Ctrl('L');
const KeyCode View = Key::Ctrl('V');
const TestMachine::Write LineReset{PcBase, 3};
constexpr unsigned ScreenBits = 8 * (4 + 4 + 4 + 1024 + 2);  // request, ACK, screen data

using Bytes = std::vector<std::uint8_t>;
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool CaptureItemsEnabled() {
  for (int item : {2, 4, 5, 6})
    if (LcdMenu.itemFlags(item) & ItemDisabled) return false;
  return true;
}
bool CaptureItemsDisabled() {
  for (int item : {2, 4, 5, 6})
    if (!(LcdMenu.itemFlags(item) & ItemDisabled)) return false;
  return true;
}

ScreenBitmap Filled(std::uint8_t value) {
  ScreenBitmap image;
  image.fill(value);
  return image;
}

// What the viewer must show for an image: the LCD's pixels at 96..223 x
// 68..131 (dark 0, light 7), the border around them in 30, black elsewhere.
void ExpectViewOf(const ScreenBitmap& image, const FrameBuffer& frame) {
  ASSERT_EQ(frame.mode, 0x13);
  int wrong = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      std::uint8_t want = 0;
      if (x >= 95 && x <= 224 && y >= 67 && y <= 132) want = 30;
      if (x >= 96 && x <= 223 && y >= 68 && y <= 131) want = PixelAt(image, x - 96, y - 68) ? 0 : 7;
      if (frame.at(x, y) != want && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(frame.at(x, y)) << ", not " << int(want);
    }
  EXPECT_EQ(wrong, 0);
}

TEST(Capture, AScreenIsShownAtOnceHeldAndOffersTheViewAndSaveItems) {
  ScreenBitmap corner{};
  corner[0] = 0x80;  // the top-left pixel alone
  for (const ScreenBitmap& image : {corner, Filled(0x00), Filled(0xFF), HomeScreen()}) {
    CommandRig rig;
    rig.calc->setScreen(image);
    // Alt+X would end the program; here it only ends the view.
    ViewerWatch watch(rig.machine, Key::Alt('x'));
    std::vector<std::string> afterView;
    rig.onScreen = [&] {
      if (!watch.views.empty() && afterView.empty())
        for (int row = 0; row < uiScreen().height(); ++row) afterView.push_back(uiScreen().rowText(row));
    };
    ASSERT_TRUE(CaptureItemsDisabled());
    rig.run(Capture);

    EXPECT_THAT(rig.boxes(), IsEmpty());
    ASSERT_EQ(watch.views.size(), 1u);
    ExpectViewOf(image, watch.views[0]);
    if (image == corner) {
      EXPECT_EQ(watch.views[0].pixels[68 * 320 + 96], 0);
      for (int x = 97; x < 104; ++x) EXPECT_EQ(watch.views[0].at(x, 68), 7);
    }
    // The text screen is back as it was, the transfer window still open.
    EXPECT_EQ(rig.machine.frame.mode, 0x03);
    EXPECT_TRUE(displayActive());
    bool transferShown = false;
    for (const std::string& line : afterView) transferShown |= line.find("Transfer Status") != std::string::npos;
    EXPECT_TRUE(transferShown);
    EXPECT_TRUE(MainWindow.isOpen());
    EXPECT_FALSE(TransferWindow.isOpen());

    ASSERT_TRUE(HeldCapture());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), HeldCapture()->begin()));
    EXPECT_TRUE(CaptureItemsEnabled());
    EXPECT_EQ(TransferProgress.text(), "Recieving LCD capture");
    EXPECT_EQ(TransferProgress.progress(), 100);
    EXPECT_TRUE(rig.saw("Recieving LCD capture [busy]"));
    EXPECT_EQ(busyPointer(), 0);
    EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::ScreenSent, "screen sent"));
    EXPECT_THAT(rig.conversation(), ElementsAre("PC 6D 0", "TI 56 0", "TI 15 1024", "PC 56 0"));

    // Ctrl+V shows the same picture again, without asking the calculator.
    rig.run(View);
    ASSERT_EQ(watch.views.size(), 2u);
    ExpectViewOf(image, watch.views[1]);
    EXPECT_EQ(rig.conversation().size(), 4u);
  }
}

// Each way a capture breaks off: the message, whether the line is reset
// afterwards, and whether an image is held (an earlier one always stays).
TEST(Capture, EachFailureReportsResetsAndHoldsAsItShould) {
  struct Case {
    const char* label;
    std::function<void(CommandRig&)> arrange;
    const char* message;
    bool lineReset;
    bool held;
  };
  auto keyAfterStall = [](std::uint64_t bits) {
    return [bits](CommandRig& rig) {
      rig.calc->stallAfterBits(bits);
      rig.machine.keyAfterPolls(500, 'q');
    };
  };
  const Case cases[] = {
      {"key while sending the request",
       [](CommandRig& rig) {
         rig.calc->powerOff();
         rig.machine.keyAfterPolls(500, 'q');
       },
       "User Abort!", true, false},
      {"key while waiting for the reply", keyAfterStall(32), "User Abort!", true, false},
      {"key while receiving the screen", keyAfterStall(32 + 32 + 8 * 100), "User Abort!", false, false},
      {"key while acknowledging the screen",
       [](CommandRig& rig) {
         // The calculator stops answering once the screen is out; the key
         // comes while the PC's acknowledge waits for it.
         rig.calc->stallAfterBits(ScreenBits);
         rig.onScreen = [&rig, pressed = false]() mutable {
           if (pressed || TransferProgress.progress() != 100) return;
           rig.machine.keyAfterPolls(500, 'q');
           pressed = true;
         };
       },
       "User Abort!", true, true},
      {"a calculator that is not a TI-85", [](CommandRig& rig) { rig.calc->setMachineId(0x86); },
       "Error: Calculator is not a TI-85!\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(earlier ? "after a good capture" : "as the first capture");
      CommandRig rig;
      ViewerWatch watch(rig.machine, 'x');
      if (earlier) {
        rig.run(Capture);
        ASSERT_TRUE(HeldCapture());
        rig.trail.clear();
      }
      c.arrange(rig);
      const std::size_t boxesBefore = rig.boxes().size();
      rig.run(Capture);
      ASSERT_EQ(rig.boxes().size(), boxesBefore + 1);
      EXPECT_EQ(rig.boxes().back().title, "Error!");
      EXPECT_EQ(rig.boxes().back().text, c.message);
      EXPECT_EQ(rig.boxes().back().colour, ErrorBox);
      if (c.lineReset)
        EXPECT_THAT(rig.writesAfterLastBox(), ElementsAre(LineReset));
      else
        EXPECT_THAT(rig.writesAfterLastBox(), IsEmpty());
      EXPECT_EQ(HeldCapture().has_value(), c.held || earlier);
      EXPECT_EQ(watch.views.size(), earlier ? 1u : 0u) << "a failed capture is not shown";
      EXPECT_EQ(CaptureItemsEnabled(), earlier) << "a failed capture changes no menu item";
      EXPECT_EQ(busyPointer(), 0);
      EXPECT_FALSE(TransferWindow.isOpen());
      EXPECT_EQ(TransferProgress.text(), "Recieving LCD capture");
    }
  }
}

// The PC has asked: a calculator that does not answer at all (switched
// off) is silent from the request on, and after 10 s the notice says so
// until the command ends. Each status read takes 1 ms.
TEST(Capture, ARequestNeverAnsweredIsNoticedAfterTenSeconds) {
  CommandRig rig;
  rig.machine.setReadTimeUs(1000);
  rig.calc->powerOff();
  std::vector<std::string> notices{""};
  rig.onScreen = [&] {
    if (TransferNotice.line() != notices.back()) notices.push_back(TransferNotice.line());
  };
  rig.machine.keyAfterPolls(12'000, 'q');
  rig.run(Capture);
  EXPECT_THAT(rig.errors(), ElementsAre("User Abort!"));
  EXPECT_THAT(notices, ElementsAre("", SilenceNotice, ""));
}

// Replies and screens the virtual TI-85 never sends, from a script: the
// machine id is checked before the command, and only a screen of exactly
// 1024 bytes is taken.
TEST(Capture, OddRepliesAndScreensOfTheWrongSizeAreRefused) {
  const Bytes request = {0x05, 0x6D, 0x00, 0x00};
  const struct {
    const char* label;
    Bytes reply;
    const char* message;
  } cases[] = {
      {"a resend request", HeaderBytes(0x85, 0x5A), "Error recieving LCD capture!\n"},
      {"end of transmission", HeaderBytes(0x85, 0x92), "Error recieving LCD capture!\n"},
      {"another machine's resend request", HeaderBytes(0x86, 0x5A), "Error: Calculator is not a TI-85!\n"},
      {"the PC's own acknowledge", HeaderBytes(0x05, 0x56), "Error: Calculator is not a TI-85!\n"},
      {"no screen data", Concat({HeaderBytes(0x85, 0x56), HeaderBytes(0x85, 0x15, 0)}),
       "Error recieving LCD capture!\n"},
      {"a short screen", Concat({HeaderBytes(0x85, 0x56), PacketBytes(0x85, 0x15, Bytes(1000, 0xFF))}),
       "Error recieving LCD capture!\n"},
      {"a long screen", Concat({HeaderBytes(0x85, 0x56), PacketBytes(0x85, 0x15, Bytes(1025, 0xFF))}),
       "Error recieving LCD capture!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CommandRig rig;
    ViewerWatch watch(rig.machine, 'x');
    ByteFarEnd far;
    far.receive(4).send(c.reply);
    rig.plugFarEnd(far);
    rig.run(Capture);
    EXPECT_THAT(rig.errors(), ElementsAre(c.message));
    EXPECT_THAT(rig.writesAfterLastBox(), IsEmpty());
    EXPECT_EQ(far.received(), request) << "nothing acknowledges a refused reply or screen";
    EXPECT_FALSE(HeldCapture());
    EXPECT_TRUE(watch.views.empty());
    EXPECT_TRUE(CaptureItemsDisabled());
    EXPECT_EQ(busyPointer(), 0);
  }
}

// A capture that fails after a good one keeps the good one: View shows it
// again, as it was.
TEST(Capture, AFailedCaptureKeepsTheLastGoodOneToView) {
  CommandRig rig;
  ViewerWatch watch(rig.machine, 'x');
  rig.run(Capture);
  ASSERT_TRUE(HeldCapture());
  const Bytes good(HeldCapture()->begin(), HeldCapture()->end());
  rig.calc->setMachineId(0x86);
  rig.run(Capture);
  rig.run(View);
  EXPECT_THAT(rig.errors(), ElementsAre("Error: Calculator is not a TI-85!\n"));
  ASSERT_EQ(watch.views.size(), 2u);
  ASSERT_TRUE(HeldCapture());
  EXPECT_EQ(Bytes(HeldCapture()->begin(), HeldCapture()->end()), good);
  EXPECT_TRUE(CaptureItemsEnabled());
}

// With nothing held (the items are enabled by hand) the user is told, and
// the display is left alone.
TEST(Capture, ViewingWithNoCaptureHeldSaysSo) {
  CommandRig rig;
  ViewerWatch watch(rig.machine, 'x');
  FreeCapture();
  ViewCapture();
  EXPECT_THAT(rig.errors(), ElementsAre("No LCD capture to show."));
  EXPECT_TRUE(watch.views.empty());
  EXPECT_EQ(rig.machine.frame.mode, 0x03);
}

}  // namespace
