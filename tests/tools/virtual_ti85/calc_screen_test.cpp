// Something for the PC to watch: screens shown in turn from a folder, and a
// calculator too busy to look at the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "mini_pc.h"
#include "tests/support/test_files.h"
#include "tools/virtual_ti85/control.h"

namespace {

namespace fs = std::filesystem;

// A folder of pictures, removed afterwards.
struct PictureFolder {
  fs::path dir;
  PictureFolder() {
    std::string name = (fs::temp_directory_path() / "tessaro-screens.XXXXXX").string();
    if (::mkdtemp(name.data())) dir = name;
  }
  ~PictureFolder() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // A raw PBM whose every byte is `fill`.
  void pbm(const std::string& name, std::uint8_t fill) {
    std::string head = "P4\n128 64\n";
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), 1024, fill);
    ASSERT_TRUE(WriteWholeFile((dir / name).string(), bytes));
  }
};

// One screen dump as a PC asks for it; the data, or none when unanswered.
std::optional<CalcBytes> Dump(CalcRig& rig) {
  if (!rig.pc.reply(0x6D)) return std::nullopt;
  std::optional<CalcPacket> ack = rig.pc.receivePacket(), data = rig.pc.receivePacket();
  if (!ack || !data || !rig.pc.reply(0x56)) return std::nullopt;
  return data->data;
}

CalcBytes Filled(std::uint8_t value) { return CalcBytes(1024, value); }

TEST(CalcToWatch, AFolderIsShownOnePicturePerDumpInTheOrderOfItsNames) {
  PictureFolder folder;
  folder.pbm("b.pbm", 0x22);
  folder.pbm("a.pbm", 0x11);
  folder.pbm("c.PBM", 0x33);
  ASSERT_TRUE(WriteWholeFile((folder.dir / "notes.txt").string(), std::vector<std::uint8_t>{'x'}));
  CalcRig rig;
  EXPECT_EQ(RunControlCommand(*rig.calc, "screen-cycle " + folder.dir.string()), "ok: 3 screens");
  for (std::uint8_t want : {0x11, 0x22, 0x33, 0x11}) EXPECT_EQ(Dump(rig), Filled(want));

  // One picture again.
  EXPECT_EQ(RunControlCommand(*rig.calc, "screen home"), "ok");
  ScreenBitmap home = HomeScreen();
  EXPECT_EQ(Dump(rig), CalcBytes(home.begin(), home.end()));
  EXPECT_EQ(Dump(rig), CalcBytes(home.begin(), home.end()));
}

TEST(CalcToWatch, WithATimeEachPictureStaysThatLongWhateverTheDumps) {
  PictureFolder folder;
  folder.pbm("1.pbm", 0x11);
  folder.pbm("2.pbm", 0x22);
  CalcRig rig;
  ASSERT_EQ(RunControlCommand(*rig.calc, "screen-cycle " + folder.dir.string() + " 60000"), "ok: 2 screens");
  EXPECT_EQ(Dump(rig), Filled(0x11));
  EXPECT_EQ(Dump(rig), Filled(0x11));
}

TEST(CalcToWatch, AFolderThatCannotServeIsRefused) {
  PictureFolder empty, wrong;
  ASSERT_TRUE(WriteWholeFile((wrong.dir / "small.pbm").string(), std::vector<std::uint8_t>{'P', '1', ' ', '2', ' ', '2'}));
  CalcRig rig;
  for (const std::string& line : std::vector<std::string>{"screen-cycle " + empty.dir.string(), "screen-cycle " + wrong.dir.string(),
                                  "screen-cycle /no/such/folder", "screen-cycle", "screen-cycle a b c",
                                  "screen-cycle " + empty.dir.string() + " soon"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RunControlCommand(*rig.calc, line).rfind("error: ", 0), 0u);
  }
}

TEST(CalcToWatch, BusyLeavesRequestsUnansweredForItsTime) {
  CalcRig rig;
  rig.pc.readLimit = 3000;
  // The lockstep clock moves 1 us a status read: 20 ms is 20000 reads.
  ASSERT_EQ(RunControlCommand(*rig.calc, "busy 20"), "ok");
  const std::uint64_t start = rig.link.reads();
  EXPECT_FALSE(rig.pc.reply(0x6D));
  EXPECT_EQ(rig.link.calcDrive(), CalcLine::Idle) << "the calculator never took the bit";
  rig.pc.drive(CalcLine::Idle);
  // Asked again and again, as the PC's time-out does, until it answers.
  int attempts = 1;
  std::optional<CalcBytes> screen;
  while (!screen && attempts < 20) {
    ++attempts;
    screen = Dump(rig);
    if (!screen) rig.pc.drive(CalcLine::Idle);
  }
  ASSERT_TRUE(screen);
  EXPECT_GE(rig.link.reads() - start, 20000u);
  EXPECT_GT(attempts, 2);

  // busy 0 ends it at once.
  ASSERT_EQ(RunControlCommand(*rig.calc, "busy 60000"), "ok");
  EXPECT_FALSE(rig.pc.reply(0x6D));
  rig.pc.drive(CalcLine::Idle);
  ASSERT_EQ(RunControlCommand(*rig.calc, "busy 0"), "ok");
  EXPECT_TRUE(Dump(rig));
}

}  // namespace
