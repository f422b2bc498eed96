// The program's cable probe against the calculator and the faulty cables it
// can play: switched off it leaves a working cable, a line held low or the
// calculator left on make the probe fail with the matching diagnosis.
#include <gtest/gtest.h>

#include "link/cable_test.h"
#include "mini_pc.h"
#include "platform/machine.h"
#include "tools/virtual_ti85/control.h"

namespace {

struct Case {
  const char* name;
  std::vector<const char*> commands;
  std::array<std::uint8_t, 4> readings;
  const char* diagnosisStart;  // "" for a working cable
};

TEST(CalcCableFaults, TheProbeSeesWhatTheCalculatorPlays) {
  const Case cases[] = {
      {"switched off", {"off"}, WorkingCableReadings, ""},
      {"off, line B held low", {"off", "hold-low B"}, {0x00, 0x20, 0x00, 0x20}, "Line B (red) stays low"},
      {"off, line A held low", {"off", "hold-low a"}, {0x00, 0x00, 0x10, 0x10}, "Line A (white) stays low"},
      {"off, mended again", {"off", "hold-low both", "hold-low none"}, WorkingCableReadings, ""},
      {"left on", {"off", "answer-lines on"}, {0x00, 0x00, 0x00, 0x30}, "Something at the far end"},
      {"left on, then off", {"answer-lines on", "off"}, WorkingCableReadings, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalcRig rig;
    UseMachine(rig.machine);
    for (const char* command : c.commands) ASSERT_EQ(RunControlCommand(*rig.calc, command), "ok");
    const CableProbe probe = ReadCableLines(PcBase);
    EXPECT_EQ(probe.readings, c.readings);
    EXPECT_EQ(DiagnoseCable(probe).rfind(c.diagnosisStart, 0), 0u) << DiagnoseCable(probe);
    EXPECT_EQ(CableWorks(probe), !*c.diagnosisStart);
  }
}

TEST(CalcCableFaults, CommandsSayWhatIsWrong) {
  CalcRig rig;
  for (const char* line : {"hold-low", "hold-low C", "hold-low A B", "answer-lines", "answer-lines maybe"})
    EXPECT_EQ(RunControlCommand(*rig.calc, line).rfind("error: ", 0), 0u) << line;
  ASSERT_EQ(RunControlCommand(*rig.calc, "hold-low B"), "ok");
  ASSERT_EQ(RunControlCommand(*rig.calc, "answer-lines on"), "ok");
  EXPECT_NE(RunControlCommand(*rig.calc, "status").find("on, answering every pull with the error signal, line B held low"),
            std::string::npos);
}

}  // namespace
