// The parallel cable probe, what a failed probe tells the user, and the two
// Link menu commands built on it.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/cable_test.h"
#include "link/port_select.h"
#include "platform/link_lines.h"
#include "platform/test_machine.h"
#include "shell/ui_objects.h"
#include "ui/headless_backend.h"

namespace {

constexpr std::uint16_t Lpt1 = 0x378, Lpt2 = 0x278, Lpt3 = 0x3bc, Com1 = 0x3f8;
using Readings = std::array<std::uint8_t, 4>;

// A test machine whose parallel cable can have a broken wire: a line that
// reads high whatever is pulled.
struct CableMachine : TestMachine {
  std::uint8_t stuckHigh = 0;  // status bits forced to 1
  std::uint8_t portRead(std::uint16_t port) override {
    return std::uint8_t(TestMachine::portRead(port) | stuckHigh);
  }
};

// What the calculator end does: its drive of the lines for each drive of
// the PC's (Lines bits). Also notes the kit's pointer at every PC change.
struct CalcEnd : FarEnd {
  std::function<std::uint8_t(std::uint8_t)> answer = [](std::uint8_t) { return LinkLine::Both; };
  std::uint8_t pc = LinkLine::Both;
  std::vector<int> busyAtChange;
  void pcDriveChanged(std::uint8_t lines) override {
    pc = lines;
    busyAtChange.push_back(busyPointer());
  }
  std::uint8_t farDrive() override { return answer(pc); }
};

// A calculator left on: a line the PC pulls alone is the start of a bit,
// answered by pulling the other line.
std::uint8_t Answering(std::uint8_t pc) {
  if (pc == LinkLine::B) return LinkLine::A;  // PC pulls A: answer on B
  if (pc == LinkLine::A) return LinkLine::B;
  return LinkLine::Both;
}

struct CableRig {
  CableMachine machine;
  CalcEnd calc;
  HeadlessUi ui;

  CableRig() {
    UseMachine(machine);
    ui.endLoopsWhenIdle(true);
    machine.setLpt(1, Lpt1);
    machine.setCom(1, Com1);
    machine.plugCable(Lpt1, TestMachine::PortKind::Parallel, &calc);
    LinkPort = LinkPortState{};
    LinkPort.lptBase = Lpt1;
    LinkPort.lptNumber = 1;
    LinkPort.lptCount = 1;
    LinkPort.comBase = Com1;
    LinkPort.comCount = 1;
  }
  void expectBox(std::size_t i, const char* title, const std::string& text, int colour) {
    ASSERT_LT(i, ui.boxes().size());
    EXPECT_EQ(ui.boxes()[i].title, title);
    EXPECT_EQ(ui.boxes()[i].text, text);
    EXPECT_EQ(ui.boxes()[i].colour, colour);
    EXPECT_EQ(ui.boxes()[i].buttonSet, ButtonsOk);
  }
};
struct CableTest : ::testing::Test, CableRig {};

const std::string CheckText =
    "Make sure the link cable is not\nplugged into your calculator or\nyour calculator is turned off!";

TEST(CableProbe, DrivesFourStepsOneMillisecondApartAndLeavesThePortIdle) {
  struct Case {
    const char* name;
    std::function<void(CableRig&)> fault;
    Readings readings;
  };
  const Case cases[] = {
      {"working", [](CableRig&) {}, {0x00, 0x20, 0x10, 0x30}},
      {"line B stuck high", [](CableRig& t) { t.machine.stuckHigh = 0x10; }, {0x10, 0x30, 0x10, 0x30}},
      {"no cable", [](CableRig& t) { t.machine.unplugCable(Lpt1); }, {0x30, 0x30, 0x30, 0x30}},
      {"line B held low", [](CableRig& t) { t.calc.answer = [](std::uint8_t) { return LinkLine::A; }; },
       {0x00, 0x20, 0x00, 0x20}},
      {"calculator on", [](CableRig& t) { t.calc.answer = Answering; }, {0x00, 0x00, 0x00, 0x30}},
      // Changes a virtual cable kept from before the test (an offer given
      // up, its error signal) are not taken for the cable's answers.
      {"changes left from an offer",
       [](CableRig& t) {
         auto stale = std::make_shared<std::deque<std::uint8_t>>(std::deque<std::uint8_t>{
             LinkLine::B, 0, LinkLine::Both, 0, LinkLine::A, 0, LinkLine::Both});
         t.calc.answer = [stale](std::uint8_t) {
           if (stale->empty()) return std::uint8_t(LinkLine::Both);
           std::uint8_t drive = stale->front();
           stale->pop_front();
           return drive;
         };
       },
       {0x00, 0x20, 0x10, 0x30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CableRig t;
    c.fault(t);
    const CableProbe probe = ReadCableLines(Lpt1);
    EXPECT_EQ(probe.readings, c.readings);
    EXPECT_EQ(CableWorks(probe), c.readings == WorkingCableReadings);
    EXPECT_EQ(t.machine.writes(), (std::vector<TestMachine::Write>{{Lpt1, 0}, {Lpt1, 1}, {Lpt1, 2}, {Lpt1, 3}}));
    EXPECT_EQ(t.machine.delays(), (std::vector<unsigned>{1, 1, 1, 1}));
  }
}

// Each way a cable can fail, as the user reads it after "Link cable is not
// working properly!".
TEST(CableDiagnosis, NamesTheLineAndWhatToDo) {
  const std::string CalculatorOn =
      "Something at the far end pulls the lines low:\nthe calculator is probably still switched on.\n"
      "Switch it off (2nd, ON) or unplug the cable\nfrom it, and test again.";
  struct Case {
    Readings readings;
    std::string deviceError;
    std::string text;
  };
  const Case cases[] = {
      {{0x00, 0x20, 0x10, 0x30}, "", ""},
      {{0x30, 0x30, 0x30, 0x30}, "",
       "Neither line follows the PC: the cable is not\nplugged into this port, or it is on another\n"
       "one. Check the plug, or let Autodetect Link\nCable Port find it."},
      {{0x10, 0x30, 0x10, 0x30}, "", "Line B (red) stays high when the PC pulls it\nlow: check the cable's wiring."},
      {{0x20, 0x20, 0x30, 0x30}, "", "Line A (white) stays high when the PC pulls it\nlow: check the cable's wiring."},
      {{0x10, 0x20, 0x10, 0x30}, "",
       "Line B (red) does not always follow the PC:\ncheck that the cable's plugs sit firmly."},
      {{0x00, 0x20, 0x00, 0x20}, "",
       "Line B (red) stays low when the PC releases it.\nSwitch the calculator off or unplug the\n"
       "cable from it; if the line still stays low,\nthe cable has a short: check its wiring."},
      {{0x00, 0x00, 0x10, 0x10}, "",
       "Line A (white) stays low when the PC releases it.\nSwitch the calculator off or unplug the\n"
       "cable from it; if the line still stays low,\nthe cable has a short: check its wiring."},
      {{0x00, 0x00, 0x00, 0x30}, "", CalculatorOn},
      {{0x00, 0x00, 0x00, 0x00}, "", CalculatorOn},
      {{0x00, 0x10, 0x20, 0x30}, "", "Lines A (white) and B (red) are swapped:\ncheck the cable's wiring."},
      {{0x00, 0x20, 0x10, 0x30}, "Cannot open /dev/parport0: Permission denied.",
       "Cannot open /dev/parport0: Permission denied."},
  };
  for (const Case& c : cases) {
    const CableProbe probe{c.readings, c.deviceError};
    EXPECT_EQ(DiagnoseCable(probe), c.text);
    EXPECT_EQ(CableWorks(probe), c.text.empty());
  }
}

TEST_F(CableTest, AWorkingCableIsReportedAfterThePauseWithTheBusyPointer) {
  TestCable();
  ASSERT_EQ(ui.boxes().size(), 2u);
  expectBox(0, "Link Test", CheckText, InfoBox);
  expectBox(1, "Link Test Results", "Link cable is working properly!\n", InfoBox);
  EXPECT_EQ(machine.delays(), (std::vector<unsigned>{300, 1, 1, 1, 1}));
  EXPECT_EQ(calc.busyAtChange, (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(busyPointer(), 0);
  EXPECT_EQ(machine.writesTo(Lpt1).back(), 3);
}

TEST_F(CableTest, AFailedTestSaysWhichLineMisbehaved) {
  machine.stuckHigh = 0x10;
  TestCable();
  ASSERT_EQ(ui.boxes().size(), 2u);
  expectBox(1, "Link Test Results",
            "Link cable is not working properly!\n\n"
            "Line B (red) stays high when the PC pulls it\nlow: check the cable's wiring.",
            ErrorBox);
  EXPECT_EQ(busyPointer(), 0);
  EXPECT_EQ(machine.writesTo(Lpt1).back(), 3);
}

// A device that could not be opened reads as a cable with nothing attached,
// which would pass: the test reports the device instead.
TEST_F(CableTest, ADeviceThatCouldNotBeOpenedIsNoWorkingCable) {
  machine.setPortError(Lpt1, "Cannot open /dev/parport0: Permission denied.");
  // Again after the reason was told once: the stand-in still is no cable.
  for (std::size_t run = 0; run < 2; ++run) {
    TestCable();
    ASSERT_EQ(ui.boxes().size(), 2 * run + 2) << run;
    expectBox(2 * run + 1, "Link Test Results",
              "Link cable is not working properly!\n\nCannot open /dev/parport0: Permission denied.", ErrorBox);
  }
}

TEST_F(CableTest, TheSerialCableChosenStillProbesTheParallelPort) {
  LinkPort.lptNumber = 0;
  LinkPort.comNumber = 1;
  LinkPort.cableKind = CableKind::Serial;
  TestCable();
  EXPECT_EQ(machine.writesTo(Lpt1), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_TRUE(machine.writesTo(Com1 + 4).empty());
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[1].text, "Link cable is working properly!\n");
}

// A byte cable in the chosen COM slot is never probed, and both commands
// say so before they do what they always do (with and without an LPT port).
TEST_F(CableTest, AByteCableChosenIsSaidNotToBeProbed) {
  TestByteCable graylink;
  machine.plugByteCable(Com1, graylink);
  LinkPort.lptNumber = 0;
  LinkPort.comNumber = 1;
  LinkPort.cableKind = CableKind::Serial;
  const std::string notProbed =
      "COM1 holds a byte cable (GrayLink or SilverLink), which this command does not probe: it checks a parallel "
      "link cable on an LPT port only.";
  TestCable();
  ASSERT_EQ(ui.boxes().size(), 3u);
  expectBox(0, "Link Test", notProbed, InfoBox);
  EXPECT_EQ(ui.boxes()[2].text, "Link cable is working properly!\n");
  machine.setLpt(1, 0);
  LinkPort.lptBase = LinkPort.lptCount = 0;
  DetectCablePort();
  ASSERT_EQ(ui.boxes().size(), 5u);
  expectBox(3, "Link Detection", notProbed, InfoBox);
  expectBox(4, "Error!", "No LPT ports present!", ErrorBox);
  EXPECT_TRUE(graylink.fromPc.empty());
}

TEST_F(CableTest, WithoutLptPortsNeitherCommandTouchesAPort) {
  machine.setLpt(1, 0);
  LinkPort.lptBase = LinkPort.lptNumber = LinkPort.lptCount = 0;
  LinkPort.comNumber = 1;
  LinkPort.cableKind = CableKind::Serial;
  const LinkPortState before = LinkPort;
  for (void (*command)() : {TestCable, DetectCablePort}) command();
  ASSERT_EQ(ui.boxes().size(), 2u);
  for (int i = 0; i < 2; ++i) expectBox(i, "Error!", "No LPT ports present!", ErrorBox);
  EXPECT_TRUE(machine.writes().empty());
  EXPECT_TRUE(machine.delays().empty());
  EXPECT_EQ(LinkPort, before);
}

TEST_F(CableTest, DetectionFindsTheCableOnLpt2AndChangesOnlyLptBase) {
  machine.unplugCable(Lpt1);
  machine.setLpt(2, Lpt2);
  machine.plugCable(Lpt2, TestMachine::PortKind::Parallel, &calc);
  LinkPort.lptCount = 2;
  setText(PortAddressLabel, PortAddressText(Lpt1));
  LinkPortState expected = LinkPort;
  expected.lptBase = Lpt2;

  DetectCablePort();
  ASSERT_EQ(ui.boxes().size(), 2u);
  expectBox(0, "Link Detection", CheckText, InfoBox);
  expectBox(1, "Link Detection Results", "Link cable found at port: 0x278", InfoBox);
  EXPECT_EQ(LinkPort, expected);
  EXPECT_EQ(PortAddressLabel.text(), "Port address: 0x378");
  EXPECT_EQ(machine.writes(), (std::vector<TestMachine::Write>{{Lpt1, 0}, {Lpt1, 1}, {Lpt1, 2}, {Lpt1, 3},
                                                                {Lpt2, 0}, {Lpt2, 1}, {Lpt2, 2}, {Lpt2, 3}}));
  EXPECT_EQ(machine.delays(), (std::vector<unsigned>{300, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(busyPointer(), 0);
}

// LPT2 absent is skipped; LPT3's device cannot be opened, so its "cable
// with nothing attached" does not count; LPT1 has no cable.
TEST_F(CableTest, DetectionWithoutACableProbesEachPresentPortOnceAndChangesNothing) {
  machine.unplugCable(Lpt1);
  machine.setLpt(3, Lpt3);
  machine.plugCable(Lpt3, TestMachine::PortKind::Parallel);
  machine.setPortError(Lpt3, "Cannot open /dev/parport1: No such device.");
  LinkPort.lptCount = 2;
  const LinkPortState before = LinkPort;

  DetectCablePort();
  ASSERT_EQ(ui.boxes().size(), 2u);
  expectBox(1, "Link Detection Results", "Link cable not found!\n\nCannot open /dev/parport1: No such device.",
            ErrorBox);
  EXPECT_EQ(LinkPort, before);
  EXPECT_EQ(machine.writesTo(Lpt1), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(machine.writesTo(Lpt3), (std::vector<std::uint8_t>{0, 1, 2, 3}));
  EXPECT_EQ(machine.writes().size(), 8u);
}

}  // namespace
