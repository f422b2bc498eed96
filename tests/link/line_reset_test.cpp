#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/cable.h"
#include "platform/host_machine.h"
#include "platform/link_lines.h"
#include "platform/machine.h"
#include "tests/link/link_fixture.h"
#include "tests/platform/machine_fixtures.h"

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

// A device that cannot be opened fails every command that uses it, at once,
// with its reason (the line reset alone says nothing); each command tries it
// again, so a device that turns up is used by the next one.
TEST_F(LinkUiTest, ADeviceThatCannotBeOpenedFailsEveryCommandUntilItOpens) {
  for (CableKind kind : {CableKind::Parallel, CableKind::Serial}) {
    const std::uint16_t base = kind == CableKind::Parallel ? LptBase : ComBase;
    const std::string reason = "Cannot open /dev/port" + std::to_string(base) + ": Permission denied.";
    const std::size_t boxes = ui.boxes().size();
    useCable(kind);
    machine.setPortError(base, reason);
    ResetLine();
    EXPECT_EQ(ui.boxes().size(), boxes);
    const unsigned opensBefore = machine.portOpens();
    for (std::size_t command = 1; command <= 2; ++command) {
      EXPECT_FALSE(LinkPortReady());
      ASSERT_EQ(ui.boxes().size(), boxes + command);
      EXPECT_EQ(ui.boxes().back().title, "Error!");
      EXPECT_EQ(ui.boxes().back().text, reason);
    }
    EXPECT_EQ(machine.portOpens(), opensBefore + 2);
    machine.setPortError(base, "");
    EXPECT_TRUE(LinkPortReady());
    EXPECT_EQ(ui.boxes().size(), boxes + 2);
  }
}

// On the host machine: a virtual link whose far end is not there is such a
// device, said with what to start; once the far end listens, the next
// command is linked. A PC end that listens itself waits for its far end.
TEST_F(LinkUiTest, AVirtualLinkWithNobodyAtTheFarEndFailsTheCommandUntilSomebodyIs) {
  TempDir dir;
  const std::string socket = dir.path + "/calc.sock";
  HostMachine pc({PortSlot{SlotKind::Parallel, 1, "virtual:" + socket, LptBase},
                  PortSlot{SlotKind::Serial, 1, "tcp:127.0.0.1:1", ComBase},
                  PortSlot{SlotKind::Serial, 2, "virtual-listen:" + dir.path + "/pc.sock", 0x2f8}});
  UseMachine(pc);
  LinkPort = LinkPortState{};
  LinkPort.lptCount = 1;
  LinkPort.comCount = 2;
  SelectParallelPort(1);
  ResetLine();
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_FALSE(LinkPortReady());
  ASSERT_EQ(ui.boxes().size(), 1u);
  // No virtual-ti85 beside the test program: it is named as on the PATH.
  EXPECT_EQ(ui.boxes()[0].text, "No virtual TI-85 at " + socket + ": No such file or directory. Start virtual-ti85 "
                                "--listen " + socket + ".");
  {
    FarEndThread calc(VirtualLinkAddress::UnixListen(socket));
    ASSERT_EQ(calc.error, "");
    EXPECT_TRUE(LinkPortReady());
    EXPECT_EQ(ui.boxes().size(), 1u);
  }
  SelectSerialPort(1);
  EXPECT_FALSE(LinkPortReady());
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[1].text,
            "No virtual TI-85 at 127.0.0.1:1: Connection refused. Start virtual-ti85 --listen-tcp 1.");
  SelectSerialPort(2);
  EXPECT_TRUE(LinkPortReady());
  EXPECT_EQ(ui.boxes().size(), 2u);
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
