// What decides the link settings of a run, first to last: the command
// line, TESSARO_PORTS, the settings file, then the defaults (the ports found
// on this machine, the first port present, the pause on).
#include "platform/link_settings.h"

#include <gtest/gtest.h>

#include "tests/platform/machine_fixtures.h"

namespace {

// One row of the table below: `given`, `variable` and `file` go in, and the fields from `slots` on
// are what must come out. The rows are filled by position, so a field added or moved in the middle
// shifts the values of every row.
struct PrecedenceCase {
  const char* what;
  LinkChoices given;
  const char* variable;  // TESSARO_PORTS; null: unset
  const char* file;      // the settings file's text; null: no file
  std::string slots;     // as a port map
  std::string slotsFrom, port, portFrom;
  bool pause;
  std::string pauseFrom;
  // A row that leaves this out demands that no problem is reported.
  std::vector<std::string> problems = {};
};

// The machine has a parallel port and a USB serial adapter; the file is F.
TEST(LinkSettingsPrecedence, TheCommandLineThenTessaroPortsThenTheFileThenTheDefaults) {
  // One setting per line, so F:1, F:2 and F:3 in the rows tell whether ports, port or pause came
  // from here.
  const char* full = "ports = COM2=virtual:/f.sock,LPT2=/dev/parport1\nport = COM2\npause = off\n";
  // Port and ports are decided separately, and a port must be among the slots that won. With COM3
  // asked for and COM2=virtual:/e as the variable, COM3 is reported as a problem and the file's
  // COM2 is taken, from F:2.
  const PrecedenceCase cases[] = {
      {"nothing set: what is found, the first port, the pause", {}, nullptr, nullptr,
       "LPT1=/dev/parport0,COM1=/dev/ttyUSB0", "found", "LPT1", "first", true, "default"},
      {"an empty file changes nothing", {}, nullptr, "# nothing yet\n", "LPT1=/dev/parport0,COM1=/dev/ttyUSB0",
       "found", "LPT1", "first", true, "default"},
      {"the file alone: its ports are the whole truth", {}, nullptr, full, "COM2=virtual:/f.sock,LPT2=/dev/parport1",
       "F:1", "COM2", "F:2", false, "F:3"},
      {"the file's port and pause alone, on the ports found", {}, nullptr, "port = COM1\npause = off\n",
       "LPT1=/dev/parport0,COM1=/dev/ttyUSB0", "found", "COM1", "F:1", false, "F:2"},
      {"TESSARO_PORTS wins over the file's ports; the file's port is among them", {}, "COM2=virtual:/e.sock", full,
       "COM2=virtual:/e.sock", "TESSARO_PORTS", "COM2", "F:2", false, "F:3"},
      {"TESSARO_PORTS without the file's port: that gives way quietly", {}, "LPT1=virtual:/e.sock", full,
       "LPT1=virtual:/e.sock", "TESSARO_PORTS", "LPT1", "first", false, "F:3"},
      {"TESSARO_PORTS set to nothing: no ports even with a file", {}, "", full, "", "TESSARO_PORTS", "", "first",
       false, "F:3"},
      {"the command line wins over everything", {"LPT2", true}, nullptr, full,
       "COM2=virtual:/f.sock,LPT2=/dev/parport1", "F:1", "LPT2", "the command line", true, "the command line"},
      {"--no-pause over a file that keeps the pause", {"", false}, "LPT1=virtual:/e.sock", "pause = on\n",
       "LPT1=virtual:/e.sock", "TESSARO_PORTS", "LPT1", "first", false, "the command line"},
      {"a slot asked for that is not there gives way to the next choice", {"COM3", std::nullopt}, "COM2=virtual:/e",
       full, "COM2=virtual:/e", "TESSARO_PORTS", "COM2", "F:2", false, "F:3",
       {"There is no port COM3 (TESSARO_PORTS names the ports)"}},
      {"the file's port not among the file's ports", {}, nullptr, "ports = COM2=virtual:/f\nport = LPT1\n",
       "COM2=virtual:/f", "F:1", "COM2", "first", true, "default",
       {"F:2: there is no port LPT1 (F:1 names the ports)"}},
      {"a bad line has its default: here what is found", {}, nullptr,
       "ports = LPT1=nowhere\nport = COM2\npause = off\n", "LPT1=/dev/parport0,COM1=/dev/ttyUSB0", "found", "LPT1",
       "first", false, "F:3",
       {"F:1: ports entry \"LPT1=nowhere\": unknown device (want a /dev path, io:, virtual:, tcp:, graylink:, silverlink)",
        "F:2: there is no port COM2 (these are the ports found on this machine)"}},
  };
  // Empty files are enough to be found as devices. They give the LPT1 and COM1 that rows without
  // usable ports expect.
  TempDir root;
  root.write("dev/parport0");
  root.write("dev/ttyUSB0");
  for (const PrecedenceCase& c : cases) {
    SettingsFile file = c.file ? ParseSettingsText(c.file, "F", root.path) : SettingsFile{};
    std::string error;
    std::optional<LinkSettings> settings = DecideLinkSettings(c.given, c.variable, file, root.path, error);
    // Stops the whole test, because the checks below dereference `settings`; those only mark the
    // row and go on.
    ASSERT_TRUE(settings) << c.what << ": " << error;
    EXPECT_EQ(PortMapText(settings->slots, root.path), c.slots) << c.what;
    EXPECT_EQ(OriginText(settings->slotsFrom, "found"), c.slotsFrom) << c.what;
    EXPECT_EQ(settings->port, c.port) << c.what;
    EXPECT_EQ(OriginText(settings->portFrom, "first"), c.portFrom) << c.what;
    EXPECT_EQ(settings->pause, c.pause) << c.what;
    EXPECT_EQ(OriginText(settings->pauseFrom, "default"), c.pauseFrom) << c.what;
    // Compares the whole list, so order counts too: in the last row the bad ports line comes
    // before the port that is missing because of it.
    EXPECT_EQ(settings->problems, c.problems) << c.what;
  }
}

// Unlike a bad line in the file, which becomes a problem and leaves the default, a bad variable
// yields no settings at all.
TEST(LinkSettingsPrecedence, AMalformedTessaroPortsDecidesNothing) {
  TempDir root;
  std::string error;
  // Each entry is well formed alone; only the repeated slot is wrong, and the message quotes the
  // second one.
  EXPECT_FALSE(DecideLinkSettings({}, "LPT1=/dev/parport0,LPT1=/dev/parport1", {}, root.path, error));
  EXPECT_EQ(error, "TESSARO_PORTS entry \"LPT1=/dev/parport1\": LPT1 named twice");
}

}  // namespace
