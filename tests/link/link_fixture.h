// A test machine with one LPT and one COM port, each with a cable to a
// scripted calculator, and a fresh link state.
#pragma once

#include <gtest/gtest.h>

#include "link/abort.h"
#include "link/port_select.h"
#include "link/quiet_line.h"
#include "platform/test_machine.h"
#include "tests/support/byte_far_end.h"
#include "ui/headless_backend.h"

constexpr std::uint16_t LptBase = 0x378;
constexpr std::uint16_t ComBase = 0x3f8;

struct LinkTest : ::testing::Test {
  TestMachine machine;
  ByteFarEnd lptCalc, comCalc;

  LinkTest() {
    UseMachine(machine);
    LinkPort = LinkPortState{};
    LinkAbort = 0;
    ForgetLinkHistory();
    machine.setLpt(1, LptBase);
    machine.setCom(1, ComBase);
    machine.plugCable(LptBase, TestMachine::PortKind::Parallel, &lptCalc);
    machine.plugCable(ComBase, TestMachine::PortKind::Serial, &comCalc);
  }

  // Chooses one cable by hand, as the port window would.
  void useCable(CableKind kind) {
    LinkPort.lptBase = LptBase;
    LinkPort.comBase = ComBase;
    LinkPort.lptCount = LinkPort.comCount = 1;
    LinkPort.cableKind = kind;
    LinkPort.lptNumber = kind == CableKind::Parallel ? 1 : 0;
    LinkPort.comNumber = kind == CableKind::Serial ? 1 : 0;
  }
  ByteFarEnd& calc(CableKind kind) { return kind == CableKind::Parallel ? lptCalc : comCalc; }
  static std::uint16_t drivePort(CableKind kind) {
    return kind == CableKind::Parallel ? LptBase : std::uint16_t(ComBase + 4);
  }
};

// The same with the kit on a headless display; message boxes close at once
// and are kept in ui.boxes().
struct LinkUiTest : LinkTest {
  HeadlessUi ui;
  LinkUiTest() { ui.endLoopsWhenIdle(true); }

  // Exactly one "Error!" box with this text was shown; none when text is "".
  void expectErrorBox(const char* text) {
    if (!*text) {
      EXPECT_TRUE(ui.boxes().empty());
      return;
    }
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].title, "Error!");
    EXPECT_EQ(ui.boxes()[0].text, text);
    EXPECT_EQ(ui.boxes()[0].colour, ErrorBox);
  }
};

// Runs a test body once per cable.
struct EachCable : LinkTest, ::testing::WithParamInterface<CableKind> {};

inline std::string CableName(const ::testing::TestParamInfo<CableKind>& info) {
  return info.param == CableKind::Parallel ? "Parallel" : "Serial";
}
