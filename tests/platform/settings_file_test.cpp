// The settings file: where it is looked for, what it says (and what is
// wrong with it, by line), and how a save changes it.
#include "platform/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/file_io.h"
#include "tests/platform/machine_fixtures.h"

namespace {
namespace fs = std::filesystem;
using enum SlotKind;

// Sets or unsets environment variables for one test and puts them back.
class Environment {
 public:
  // A null value unsets the variable, while "" sets it to nothing. The old value is kept only at
  // the first call for a name; a second call would otherwise save the test's own value and put
  // that back.
  void set(const char* name, const char* value) {
    if (!saved.count(name)) {
      const char* old = std::getenv(name);
      // The text is copied because a later setenv may change what getenv pointed to. An empty
      // optional records that the variable was not set at all.
      saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // A variable that was unset is unset again rather than left empty, since an empty TESSARO_CONFIG
  // means no settings file.
  ~Environment() {
    for (const auto& [name, value] : saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved;
};

// A file that cannot be opened gives "", the same as an empty one.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SettingsFilePath, ComesFromTessaroConfigElseXdgElseHome) {
  struct Case {
    // A null pointer leaves the variable unset for the case.
    const char *config, *xdg, *home;
    std::string path;
  };
  const Case cases[] = {
      {"/etc/mine.conf", "/x", "/home/u", "/etc/mine.conf"},
      {"", "/x", "/home/u", ""},  // set to nothing: no file at all
      {nullptr, "/x/cfg", "/home/u", "/x/cfg/tessaro/tessaro.conf"},
      {nullptr, "relative", "/home/u", "/home/u/.config/tessaro/tessaro.conf"},  // ignored, as XDG says
      {nullptr, nullptr, "/home/u", "/home/u/.config/tessaro/tessaro.conf"},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so its destructor restores the variables before the next case sets
    // them.
    Environment environment;
    environment.set("TESSARO_CONFIG", c.config);
    environment.set("XDG_CONFIG_HOME", c.xdg);
    environment.set("HOME", c.home);
    // A null char pointer must not be streamed, hence the "-" for an unset variable.
    EXPECT_EQ(SettingsFilePath(), c.path) << (c.config ? c.config : "-") << " " << (c.xdg ? c.xdg : "-");
  }
}

// Comments (whole lines, after a value, not inside a path), blanks, CR LF
// ends and keys and values in any case.
TEST(SettingsFileRead, TakesEachValueWithItsLine) {
  TempDir root;
  const std::string text =
      "# Tessaro\r\n"
      "\n"
      "  Ports = LPT1=virtual:/tmp/a#b.sock , COM1=graylink:/dev/ttyUSB0   # the two cables\r\n"
      "PORT=com1\n"
      "pause = OFF\n";
  SettingsFile file = ParseSettingsText(text, "/c/t.conf", root.path);
  // The message is evaluated only when the check fails, so problems[0] is not touched while the
  // list is empty.
  EXPECT_TRUE(file.problems.empty()) << file.problems[0];
  ASSERT_TRUE(file.ports && file.port && file.pause);
  EXPECT_EQ(file.where(*file.ports), "/c/t.conf:3");
  EXPECT_EQ(file.where(*file.port), "/c/t.conf:4");
  EXPECT_EQ(file.where(*file.pause), "/c/t.conf:5");
  // The value keeps its inner spacing. The # in a#b.sock has no blank before it and stays; the one
  // after ttyUSB0 follows blanks and starts a comment.
  EXPECT_EQ(file.ports->value, "LPT1=virtual:/tmp/a#b.sock , COM1=graylink:/dev/ttyUSB0");
  // The text gives no addresses, so each slot gets its usual one: 0x378 for LPT1 and 0x3f8 for
  // COM1.
  EXPECT_EQ(file.slots, (std::vector<PortSlot>{{Parallel, 1, "virtual:/tmp/a#b.sock", 0x378},
                                               {Serial, 1, "graylink:/dev/ttyUSB0", 0x3f8}}));
  // The slot name comes out in capitals although the file says com1.
  EXPECT_EQ(file.portSlot, "COM1");
  EXPECT_FALSE(file.pauseOn);

  // An empty map is a PC with no ports, as TESSARO_PORTS= is.
  file = ParseSettingsText("ports =\n", "f", root.path);
  // ports being set with no slots is what tells "no ports" from a file that does not mention the
  // key.
  ASSERT_TRUE(file.ports);
  EXPECT_TRUE(file.slots.empty());
}

TEST(SettingsFileRead, NamesTheFileAndLineOfEachProblemAndKeepsTheGoodLines) {
  TempDir root;
  const std::string text =
      "ports = LPT9=/dev/parport0\n"
      "speed = fast\n"
      "pause = maybe\n"
      "just words\n"
      "= on\n"
      "port = LPT2\n"
      "port = LPT3\n";
  SettingsFile file = ParseSettingsText(text, "/c/t.conf", root.path);
  const std::vector<std::string> expected = {
      "/c/t.conf:1: ports entry \"LPT9=/dev/parport0\": unknown slot (want LPT1..LPT4 or COM1..COM4)",
      "/c/t.conf:2: unknown key \"speed\" (the keys are ports, port and pause)",
      "/c/t.conf:3: pause \"maybe\": want on or off",
      "/c/t.conf:4: want key = value, not \"just words\"",
      "/c/t.conf:5: want key = value, not \"= on\"",
      "/c/t.conf:7: port is set twice (first on line 6)",
  };
  EXPECT_EQ(file.problems, expected);
  EXPECT_EQ(file.problemLines, (std::vector<int>{1, 2, 3, 4, 5, 7}));
  // The bad lines give nothing; the good one stands.
  EXPECT_FALSE(file.ports);
  EXPECT_FALSE(file.pause);
  ASSERT_TRUE(file.port);
  EXPECT_EQ(file.portSlot, "LPT2");

  file = ParseSettingsText("port = COM5\n", "f", root.path);
  EXPECT_EQ(file.problems, std::vector<std::string>{"f:1: port \"COM5\": want LPT1..LPT4 or COM1..COM4"});
}

TEST(SettingsFileRead, AMissingFileSaysNothingAndOneThatCannotBeReadSaysWhy) {
  TempDir dir;
  SettingsFile missing = ReadSettingsFile(dir / "none.conf", "");
  // A missing file and an unreadable one both have found false; only the problems list tells them
  // apart.
  EXPECT_FALSE(missing.found);
  EXPECT_TRUE(missing.problems.empty());
  EXPECT_TRUE(ReadSettingsFile("", "").problems.empty());

  fs::create_directories(dir / "folder.conf");
  SettingsFile folder = ReadSettingsFile(dir / "folder.conf", "");
  EXPECT_FALSE(folder.found);
  ASSERT_EQ(folder.problems.size(), 1u);
  EXPECT_EQ(folder.problems[0], dir / "folder.conf" + ": cannot be read: it is a folder");

  // A dangling link is there, and cannot be read.
  fs::create_symlink(dir / "gone", dir / "link.conf");
  // The link's target does not exist, so a check that follows links would take this for a missing
  // file and report nothing.
  EXPECT_EQ(ReadSettingsFile(dir / "link.conf", "").problems.size(), 1u);
}

struct UpdateCase {
  const char* what;
  std::string text;
  // Holds ports, port and pause in that order. nullopt leaves a key alone, while an empty string
  // is a value of its own.
  SettingsUpdate update;
  std::string expected;
};

TEST(SettingsFileUpdate, ChangesOnlyTheValuesGivenAndKeepsEverythingElse) {
  // Expected only where the old text is empty; the other cases start with text and get no header.
  const std::string header =
      "# Tessaro's link settings, read by tessaro and ti85-link; see tessaro(1).\n"
      "# ports: the link ports, as in TESSARO_PORTS; port: the one used at start;\n"
      "# pause: on or off, the 1 ms pause after each data byte.\n";
  // Lines that would be reported on reading become comments instead of being dropped. In the
  // second case "keep = ?" turns into "# keep = ?", pause changes where it stands, and ports,
  // which had no line, goes to the end.
  const UpdateCase cases[] = {
      {"a new file says what it is", "", {std::nullopt, "COM1", "off"}, header + "port = COM1\npause = off\n"},
      {"a value replaced in its place, its comment kept, the rest added at the end",
       "# mine\n\nPause = on   # slow\nkeep = ?\n",
       {"COM1=/dev/ttyUSB0", std::nullopt, "off"},
       "# mine\n\npause = off   # slow\n# keep = ?\nports = COM1=/dev/ttyUSB0\n"},
      {"a key not given keeps its line as written", "port=LPT2\n", {std::nullopt, std::nullopt, "on"},
       "port=LPT2\npause = on\n"},
      {"a bad value of a key given is replaced; of another, kept as a comment",
       "ports = LPT9=x\npause = maybe\n", {"LPT1=/dev/parport0", std::nullopt, std::nullopt},
       "ports = LPT1=/dev/parport0\n# pause = maybe\n"},
      {"a key set twice: the first line takes the value, the second becomes a comment",
       "port = LPT1\nport = LPT2\n", {std::nullopt, "COM2", std::nullopt}, "port = COM2\n# port = LPT2\n"},
      {"an empty port takes the line out; an empty map is written", "port = COM3\nports = COM3=/dev/ttyS1\n",
       {"", "", std::nullopt}, "# port = COM3\nports = \n"},
      {"a last line without its line end", "pause = on", {std::nullopt, std::nullopt, "off"}, "pause = off\n"},
  };
  TempDir root;
  for (const UpdateCase& c : cases)
    EXPECT_EQ(UpdatedSettingsText(c.text, c.update, root.path), c.expected) << c.what;
}

TEST(SettingsFileSave, WritesWhatReadsBackMakingTheFoldersAndKeepingTheFileOnFailure) {
  TempDir dir;
  const std::string path = dir / "config/tessaro/tessaro.conf";
  std::string why;
  SettingsFile written;
  // The @0x3bc suffix replaces the usual LPT1 address. Read back, it is split off: the device is
  // virtual:/tmp/s and the address 0x3bc.
  ASSERT_TRUE(SaveSettingsFile(path, {"LPT1=virtual:/tmp/s@0x3bc", "LPT1", "off"}, "", &why, &written)) << why;
  // The folder that the save made is open to its owner alone (0700). The mask leaves out the
  // special bits, such as set-group-ID, which a folder can inherit from its parent.
  EXPECT_EQ(fs::status(dir / "config/tessaro").permissions() & fs::perms::all, fs::perms::owner_all);
  SettingsFile file = ReadSettingsFile(path, "");
  EXPECT_TRUE(file.problems.empty());
  // What the save says it wrote is what a read finds, line for line.
  ASSERT_TRUE(written.ports && written.port && written.pause);
  // Checks the save's own report against a fresh read, so a caller can use written without reading
  // the file again.
  EXPECT_EQ(written.slots, file.slots);
  EXPECT_EQ(written.where(*written.ports), file.where(*file.ports));
  EXPECT_EQ(written.where(*written.pause), file.where(*file.pause));
  EXPECT_EQ(file.slots, (std::vector<PortSlot>{{Parallel, 1, "virtual:/tmp/s", 0x3bc}}));
  EXPECT_EQ(file.portSlot, "LPT1");
  EXPECT_FALSE(file.pauseOn);

  // A write that fails half way (a full disk) leaves the file as it was.
  const std::string before = ReadText(path);
  // Stands in for the write call and fails as the system's does, with -1 and errno set; that errno
  // supplies the reason expected in why.
  file_io_testing::SetWriteCall([](int, const void*, std::size_t) -> long {
    errno = ENOSPC;
    return -1;
  });
  EXPECT_FALSE(SaveSettingsFile(path, {std::nullopt, std::nullopt, "on"}, "", &why));
  // The replacement stays until it is reset, so this must come before any later save. The check
  // above is an EXPECT, which lets the test go on to this line even when it fails.
  file_io_testing::SetWriteCall(nullptr);
  EXPECT_EQ(why, "Couldn't write file: " + path + ": " + std::strerror(ENOSPC));
  EXPECT_EQ(ReadText(path), before);

  // A file that cannot be read is never written over.
  fs::create_directories(dir / "folder.conf");
  EXPECT_FALSE(SaveSettingsFile(dir / "folder.conf", {std::nullopt, std::nullopt, "on"}, "", &why));
  EXPECT_EQ(why, "Couldn't read file: " + dir / "folder.conf" + ": it is a folder");
  // The path must still be a folder, not a new file put in its place.
  EXPECT_TRUE(fs::is_directory(dir / "folder.conf"));
  // An empty path reads without a problem, but a save to it has nowhere to go and reports failure.
  EXPECT_FALSE(SaveSettingsFile("", {std::nullopt, std::nullopt, "on"}, "", &why));
}
}  // namespace
