/*
 * Runs port selection against a simulated machine: a test writes base addresses into the LPT and
 * COM slots, calls StartLinkPort or picks a radio button, and then compares LinkPort, the buttons,
 * the address label and the recorded port writes with what it expects. The buttons and the label
 * are globals shared by the tests, so the fixture first puts them back to a known start. Slots
 * must be filled before the call that reads them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/port_select.h"
#include "shell/startup.h"
#include "shell/ui_objects.h"
#include "tests/link/link_fixture.h"

namespace {

// The port radio buttons in order LPT1..LPT4, COM1..COM4.
std::vector<UiRadioButton*> PortRadios() {
  std::vector<UiRadioButton*> radios;
  for (UiRadioButton& r : PortLptRadio) radios.push_back(&r);
  for (UiRadioButton& r : PortComRadio) radios.push_back(&r);
  return radios;
}
// Selected and Enabled use one index for this table and for PortRadios(), so both must keep the
// same order.
const char* const RadioNames[] = {"LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4"};

// The port window as built: all eight buttons disabled, "~COM1" selected
// (built last with the select flag), the address label blank; then the
// select handlers attached as startup attaches them.
struct PortSelectTest : LinkUiTest {
  PortSelectTest() {
    for (UiRadioButton* r : PortRadios()) {
      // Handlers come off before COM1 is selected below; one left attached by an earlier test
      // could otherwise run SelectSerialPort and change LinkPort while the fixture is still being
      // built.
      r->setSelectHandler(nullptr);
      r->enableControl(false);
    }
    PortComRadio[0].selectRadio();
    setText(PortAddressLabel, "Port address: 0x     ");
    for (int n = 1; n <= 4; ++n) {
      // n is captured by value because the handler outlives the loop. Ports count from 1, the
      // button arrays from 0.
      PortLptRadio[n - 1].setSelectHandler([n] { SelectParallelPort(n); });
      PortComRadio[n - 1].setSelectHandler([n] { SelectSerialPort(n); });
    }
    // A zero base means the slot has no port, so a test fills in just the slots it needs.
    for (int slot = 1; slot <= 4; ++slot) {
      machine.setLpt(slot, 0);
      machine.setCom(slot, 0);
    }
  }
  static std::string Selected() {
    std::vector<UiRadioButton*> radios = PortRadios();
    for (std::size_t i = 0; i < radios.size(); ++i)
      if (radios[i]->isSelected()) return RadioNames[i];
    return "none";
  }
  static std::string Enabled() {
    std::string names;
    std::vector<UiRadioButton*> radios = PortRadios();
    for (std::size_t i = 0; i < radios.size(); ++i)
      if (radios[i]->enabled()) names += std::string(names.empty() ? "" : " ") + RadioNames[i];
    return names;
  }
};

// Slots left out of an initializer are zero, so lpt {0, 0x278} means LPT2 alone.
struct StartupCase {
  const char* name;
  std::uint16_t lpt[4], com[4];
  LinkPortState state;
  const char* selected;
  const char* enabled;
  const char* label;
  std::vector<TestMachine::Write> reset;  // the line reset's writes
  const char* box;                        // "" for none
};
void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }

// The state lists base, number and count for LPT, then the same for COM, then the cable kind.
// Lpt1AndCom1 has a COM count of 1 but COM base and number 0: the LPT port wins and the COM port
// is merely counted. The reset writes 3 to the base of an LPT port, but to base + 4 of a COM port,
// so 0x2f8 gives 0x2fc.
const StartupCase StartupCases[] = {
    {"Lpt1AndCom1", {0x378}, {0x3f8}, {0x378, 1, 1, 0, 0, 1, CableKind::Parallel}, "LPT1",
     "LPT1 COM1", "Port address: 0x378", {{0x378, 3}}, ""},
    {"Lpt2WithoutLpt1", {0, 0x278}, {}, {0x278, 2, 1, 0, 0, 0, CableKind::Parallel}, "LPT2", "LPT2",
     "Port address: 0x278", {{0x278, 3}}, ""},
    {"Lpt1AndLpt3", {0x378, 0, 0x3bc}, {}, {0x378, 1, 2, 0, 0, 0, CableKind::Parallel}, "LPT1",
     "LPT1 LPT3", "Port address: 0x378", {{0x378, 3}}, ""},
    {"OnlyCom2", {}, {0, 0x2f8}, {0, 0, 0, 0x2f8, 2, 1, CableKind::Serial}, "COM2", "COM2",
     "Port address: 0x2f8", {{0x2fc, 3}}, ""},
    // COM1 is selected as built, so selecting it runs no handler.
    {"OnlyCom1", {}, {0x3f8, 0, 0, 0x2e8}, {0, 0, 0, 0x3f8, 1, 2, CableKind::Serial}, "COM1",
     "COM1 COM4", "Port address: 0x3f8", {{0x3fc, 3}}, ""},
    {"EveryPort", {0x378, 0x278, 0x3bc, 0x2bc}, {0x3f8, 0x2f8, 0x3e8, 0x2e8},
     {0x378, 1, 4, 0, 0, 4, CableKind::Parallel}, "LPT1",
     "LPT1 LPT2 LPT3 LPT4 COM1 COM2 COM3 COM4", "Port address: 0x378", {{0x378, 3}}, ""},
    {"NoPort", {}, {}, {}, "COM1", "", "Port address: 0x0", {}, "No LPT or COM ports present!"},
};

struct Startup : PortSelectTest, ::testing::WithParamInterface<StartupCase> {};

TEST_P(Startup, ChoosesTheFirstPortPresent) {
  const StartupCase& c = GetParam();
  for (int slot = 1; slot <= 4; ++slot) {
    machine.setLpt(slot, c.lpt[slot - 1]);
    machine.setCom(slot, c.com[slot - 1]);
  }
  StartLinkPort();
  EXPECT_EQ(LinkPort, c.state);
  EXPECT_EQ(Selected(), c.selected);
  EXPECT_EQ(Enabled(), c.enabled);
  EXPECT_EQ(PortAddressLabel.text(), c.label);
  // This compares the whole write log, so touching another port during startup fails the case.
  EXPECT_EQ(machine.writes(), c.reset);
  expectErrorBox(c.box);
}

INSTANTIATE_TEST_SUITE_P(PortTables, Startup, ::testing::ValuesIn(StartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortSelectTest, ChoosingAComPortThenAnLptPort) {
  machine.setLpt(1, 0x378);
  machine.setCom(1, 0x3f8);
  machine.setCom(2, 0x2f8);
  StartLinkPort();
  // Drops the line reset's write from startup, so that the check at the end sees just what the
  // choices wrote.
  machine.clearWrites();

  selectRadio(PortComRadio[1]);
  // Choosing COM2 sets the LPT number to 0 but keeps the LPT base and both counts. Choosing LPT1
  // later does the reverse: 0x2f8 stays and the COM number becomes 0.
  EXPECT_EQ(LinkPort, (LinkPortState{0x378, 0, 1, 0x2f8, 2, 2, CableKind::Serial}));
  EXPECT_EQ(PortAddressLabel.text(), "Port address: 0x2f8");

  // The BIOS word is read again at every choice.
  machine.setLpt(1, 0x3bc);
  selectRadio(PortLptRadio[0]);
  EXPECT_EQ(LinkPort, (LinkPortState{0x3bc, 1, 1, 0x2f8, 0, 2, CableKind::Parallel}));
  EXPECT_EQ(PortAddressLabel.text(), "Port address: 0x3bc");
  EXPECT_EQ(Selected(), "LPT1");
  EXPECT_TRUE(machine.writes().empty());  // choosing never touches a port
}

}  // namespace
