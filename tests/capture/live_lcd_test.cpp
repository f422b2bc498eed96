// The live LCD against the virtual TI-85, as the user runs it (Ctrl+W):
// each picture the view shows with the line under it, the requests the
// calculator saw, what is left on the lines and held afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "capture/held_capture.h"
#include "tests/capture/viewer_watch.h"
#include "tests/support/command_rig.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const KeyCode Live = Key::Ctrl('W');
const TestMachine::Write LineReset{PcBase, 3};
const std::vector<std::string> OneDump = {"PC 6D 0", "TI 56 0", "TI 15 1024", "PC 56 0"};

// Every update of the live view (a caption set): the picture and its line.
class LiveWatch : public ViewerWatch {
 public:
  explicit LiveWatch(TestMachine& machine) : ViewerWatch(machine, 0) {}

  std::vector<FrameBuffer> shown;
  // Runs after each update, e.g. to press a key at a chosen moment.
  std::function<void()> onShown;

  void setFrameCaption(const std::string& text) override {
    inner.setFrameCaption(text);
    shown.push_back(inner.frame);
    if (onShown) onShown();
  }
  // The live view reads only keys that were pressed.
  KeyCode readKey() override { return inner.readKey(); }

  int goodFrames() const {
    int n = 0;
    for (const FrameBuffer& frame : shown) n += IsGoodFrame(frame);
    return n;
  }
  static bool IsGoodFrame(const FrameBuffer& frame) {
    return frame.caption.find("frames/s - any key ends") != std::string::npos;
  }
};

ScreenBitmap Filled(std::uint8_t value) {
  ScreenBitmap image;
  image.fill(value);
  return image;
}

// The LCD's pixels where the viewer draws them, and the border around.
bool ShowsImage(const FrameBuffer& frame, const ScreenBitmap& image) {
  if (frame.at(95, 67) != 30 || frame.at(224, 132) != 30) return false;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 128; ++x)
      if (frame.at(96 + x, 68 + y) != (PixelAt(image, x, y) ? 0 : 7)) return false;
  return true;
}

bool CaptureItemsEnabled() {
  for (int item : {2, 4, 5, 6})
    if (LcdMenu.itemFlags(item) & ItemDisabled) return false;
  return true;
}

bool SawCaption(const LiveWatch& watch, const std::string& part) {
  for (const FrameBuffer& frame : watch.shown)
    if (frame.caption.find(part) != std::string::npos) return true;
  return false;
}

TEST(LiveLcd, ShowsEachNewScreenUntilAKeyThenResetsTheLinesAndHoldsTheLast) {
  CommandRig rig;
  const std::vector<ScreenBitmap> screens = {Filled(0x11), Filled(0x81), HomeScreen()};
  rig.calc->setScreenCycle(screens);
  LiveWatch watch(rig.machine);
  watch.onShown = [&] {
    if (watch.goodFrames() == 3 && LiveWatch::IsGoodFrame(watch.shown.back())) rig.machine.pushKey('q');
  };
  rig.run(Live);

  std::vector<FrameBuffer> good;
  for (const FrameBuffer& frame : watch.shown)
    if (LiveWatch::IsGoodFrame(frame)) good.push_back(frame);
  ASSERT_EQ(good.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(good[i].mode, 0x13);
    EXPECT_TRUE(ShowsImage(good[i], screens[i])) << "frame " << i;
    EXPECT_EQ(good[i].caption.rfind("Live LCD: ", 0), 0u) << good[i].caption;
  }
  EXPECT_TRUE(SawCaption(watch, "waiting for the calculator"));

  // Three dumps and not one request more; the lines idle at the end.
  std::vector<std::string> three;
  for (int i = 0; i < 3; ++i) three.insert(three.end(), OneDump.begin(), OneDump.end());
  EXPECT_EQ(rig.conversation(), three);
  EXPECT_EQ(rig.machine.writes().back(), LineReset);
  EXPECT_FALSE(rig.machine.keyWaiting()) << "the key that ended the view is taken";

  // Back to the text screen, with no box and no transfer window on the way.
  EXPECT_EQ(rig.machine.frame.mode, 0x03);
  EXPECT_TRUE(displayActive());
  EXPECT_THAT(rig.boxes(), IsEmpty());
  EXPECT_FALSE(rig.saw("Recieving LCD capture"));
  ASSERT_TRUE(HeldCapture());
  EXPECT_TRUE(std::equal(screens[2].begin(), screens[2].end(), HeldCapture()->begin()));
  EXPECT_TRUE(CaptureItemsEnabled());
}

TEST(LiveLcd, ARequestTheBusyCalculatorMissesIsMadeAgainAfterTheTimeOut) {
  CommandRig rig(CableKind::Parallel, TestSettings(), true);
  rig.machine.setReadTimeUs(100);
  rig.calc->setScreen(Filled(0x0F));
  rig.calc->setBusy(3'000'000);
  LiveWatch watch(rig.machine);
  std::uint64_t firstFrameMs = 0;
  watch.onShown = [&] {
    if (LiveWatch::IsGoodFrame(watch.shown.back()) && !firstFrameMs) {
      firstFrameMs = rig.machine.nowMs();
      rig.machine.pushKey('q');
    }
  };
  rig.run(Live);

  EXPECT_TRUE(SawCaption(watch, "0.0 frames/s - no answer - any key ends"));
  ASSERT_EQ(watch.goodFrames(), 1);
  EXPECT_GE(firstFrameMs, 3000u) << "taken once the calculator was done";
  EXPECT_EQ(rig.conversation(), OneDump);
  EXPECT_EQ(rig.machine.writes().back(), LineReset);
  ASSERT_TRUE(HeldCapture());
  EXPECT_EQ((*HeldCapture())[0], 0x0F);
}

TEST(LiveLcd, AKeyWhileARequestWaitsEndsItAtOnce) {
  CommandRig rig(CableKind::Parallel, TestSettings(), true);
  FreeCapture();  // none from an earlier test
  rig.machine.setReadTimeUs(100);
  rig.calc->setBusy(60'000'000);
  LiveWatch watch(rig.machine);
  // Pressed in the second request's wait, after the first went unanswered.
  bool pressed = false;
  watch.onShown = [&] {
    if (!pressed && SawCaption(watch, "no answer")) rig.machine.keyAfterPolls(500, 'q');
    pressed = SawCaption(watch, "no answer");
  };
  rig.run(Live);

  EXPECT_LT(rig.machine.nowMs(), 3000u);
  EXPECT_EQ(watch.goodFrames(), 0);
  EXPECT_THAT(rig.conversation(), IsEmpty());
  EXPECT_EQ(rig.machine.writes().back(), LineReset);
  EXPECT_FALSE(HeldCapture());
  EXPECT_FALSE(CaptureItemsEnabled());
  EXPECT_EQ(rig.machine.frame.mode, 0x03);
}

TEST(LiveLcd, AWrongReplyIsToldUnderTheLastGoodPicture) {
  CommandRig rig;
  rig.calc->setScreen(Filled(0x3C));
  LiveWatch watch(rig.machine);
  watch.onShown = [&] {
    const std::string& caption = watch.shown.back().caption;
    if (LiveWatch::IsGoodFrame(watch.shown.back()) && watch.goodFrames() == 1) rig.calc->setMachineId(0x86);
    if (caption.find("Calculator is not a TI-85") != std::string::npos) rig.machine.pushKey('q');
  };
  rig.run(Live);

  ASSERT_FALSE(watch.shown.empty());
  const FrameBuffer& last = watch.shown.back();
  EXPECT_NE(last.caption.find(" - Calculator is not a TI-85 - any key ends"), std::string::npos) << last.caption;
  EXPECT_TRUE(ShowsImage(last, Filled(0x3C)));
  EXPECT_THAT(rig.boxes(), IsEmpty());
  ASSERT_TRUE(HeldCapture());
  EXPECT_EQ((*HeldCapture())[0], 0x3C);
}

}  // namespace
