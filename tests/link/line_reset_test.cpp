#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/cable.h"
#include "platform/host_machine.h"
#include "platform/link_lines.h"
#include "platform/machine.h"
#include "tests/link/link_fixture.h"

namespace {

using Write = TestMachine::Write;

struct ResetCase {
  const char* name;
  CableKind kind;
  std::uint16_t lptCount;
  std::vector<Write> writes;
  const char* box;  // "" for none
};
void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }

struct LineReset : LinkUiTest, ::testing::WithParamInterface<ResetCase> {};

TEST_P(LineReset, WritesIdleToTheChosenPortOnly) {
  const ResetCase& c = GetParam();
  useCable(c.kind);
  LinkPort.lptCount = c.lptCount;
  if (c.lptCount == 0) LinkPort.lptBase = LinkPort.lptNumber = 0;
  ResetLine();
  EXPECT_EQ(machine.writes(), c.writes);
  expectErrorBox(c.box);
}

INSTANTIATE_TEST_SUITE_P(
    Cables, LineReset,
    ::testing::Values(ResetCase{"Parallel", CableKind::Parallel, 1, {{LptBase, 3}}, ""},
                      ResetCase{"Serial", CableKind::Serial, 1, {{ComBase + 4, 3}}, ""},
                      ResetCase{"ParallelWithoutLpt", CableKind::Parallel, 0, {}, "No LPT ports present!"},
                      ResetCase{"SerialWithoutLpt", CableKind::Serial, 0, {{ComBase + 4, 3}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that could not be opened is reported once, by the first link
// operation on its port, in the program's own error box.
TEST_F(LinkUiTest, ADeviceThatCouldNotBeOpenedIsReportedOnce) {
  const std::string reason = "Cannot open /dev/parport0: Permission denied. Add your user to the group lp.";
  useCable(CableKind::Parallel);
  machine.setPortError(LptBase, reason);
  ResetLine();
  ResetLine();
  EXPECT_TRUE(LinkPortReady());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].title, "Error!");
  EXPECT_EQ(ui.boxes()[0].text, reason);
  EXPECT_EQ(machine.writesTo(LptBase), (std::vector<std::uint8_t>{3, 3}));

  useCable(CableKind::Serial);
  machine.setPortError(ComBase, "Cannot open /dev/ttyUSB0: No such file or directory.");
  EXPECT_TRUE(LinkPortReady());
  EXPECT_TRUE(LinkPortReady());
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[1].text, "Cannot open /dev/ttyUSB0: No such file or directory.");
}

// On the host machine a device opens at the first access to its registers,
// so the failure is known only then; a command's check finds it all the same.
TEST_F(LinkUiTest, TheCommandCheckOpensTheDeviceBeforeAskingWhyItFailed) {
  HostMachine pc({PortSlot{SlotKind::Serial, 2, "virtual-listen:/nonexistent/tessaro/pc.sock", 0x2f8}});
  UseMachine(pc);
  LinkPort.comCount = 1;
  SelectSerialPort(2);
  EXPECT_TRUE(LinkPortReady());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_NE(ui.boxes()[0].text.find("/nonexistent/tessaro/pc.sock"), std::string::npos);
  ResetLine();
  EXPECT_TRUE(LinkPortReady());
  EXPECT_EQ(ui.boxes().size(), 1u);
}

TEST_F(LinkUiTest, WithoutAnyPortNoLinkCommandStarts) {
  ASSERT_EQ(LinkPort, LinkPortState{});
  EXPECT_FALSE(LinkPortReady());
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].title, "Error!");
  EXPECT_EQ(ui.boxes()[0].text, "No LPT or COM ports present!");
  EXPECT_TRUE(machine.writes().empty());
  EXPECT_EQ(machine.statusReads(), 0u);

  useCable(CableKind::Serial);
  EXPECT_TRUE(LinkPortReady());
  EXPECT_EQ(ui.boxes().size(), 1u);
}

// A far end that shows, one per status read, the changes it made while the
// PC was not looking: an offer given up (line A pulled, released) and the
// error signal (both low, released); then it stays idle.
struct StaleHistory : FarEnd {
  std::vector<std::uint8_t> history = {LinkLine::B, LinkLine::Both, 0, LinkLine::Both};
  std::size_t shown = 0;
  void pcDriveChanged(std::uint8_t) override {}
  std::uint8_t farDrive() override { return shown < history.size() ? history[shown++] : LinkLine::Both; }
};

// What the far end did before a command began is not part of its exchange:
// the command's check leaves the lines as they are now, whichever cable.
TEST_F(LinkUiTest, TheCommandCheckReadsPastWhatTheFarEndDidUnseen) {
  for (CableKind kind : {CableKind::Parallel, CableKind::Serial}) {
    StaleHistory far;
    const std::uint16_t base = kind == CableKind::Parallel ? LptBase : ComBase;
    machine.plugCable(base, kind == CableKind::Parallel ? TestMachine::PortKind::Parallel : TestMachine::PortKind::Serial,
                      &far);
    useCable(kind);
    EXPECT_TRUE(LinkPortReady());
    EXPECT_EQ(far.shown, far.history.size());
    EXPECT_EQ(PortRead(std::uint16_t(base + (kind == CableKind::Parallel ? 1 : 6))) & LineBits::Both, LineBits::Both);
    machine.unplugCable(base);
  }
}

}  // namespace
