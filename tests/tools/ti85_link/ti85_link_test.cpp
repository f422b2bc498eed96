// ti85-link as a user runs it: the real binary, with TESSARO_PORTS pointing
// at the real virtual TI-85 over a Unix socket, each run in its own folder.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <utmp.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <tuple>

#include "platform/virtual_link.h"
#include "tests/capture/terminal_screen.h"
#include "tests/support/test_files.h"
#include "tests/tools/ti85_link/tool_run.h"
#include "ti85_vars/var_file.h"

namespace {

const std::string Tool = TESSARO_BINARY_DIR "/ti85-link";
const std::string Calculator = TESSARO_BINARY_DIR "/virtual-ti85";

// The virtual TI-85 on its own socket, quick and patient: no bit timing and
// no time-out, so that it waits for the tool however late it comes. The
// tool's runs see it as LPT1.
struct LinkRig {
  TestFolder folder;
  std::unique_ptr<Process> calculator;

  explicit LinkRig(std::vector<std::string> calculatorArgs = {}) {
    std::vector<std::string> args = {"--listen", folder.at("ti85.sock"), "--control", folder.at("ctl.sock"),
                                     "--no-offer", "--quiet", "--fast", "--timeout", "0",
                                     "--store", folder.at("store")};
    args.insert(args.end(), calculatorArgs.begin(), calculatorArgs.end());
    calculator = std::make_unique<Process>(Calculator, args, folder.dir.string());
    for (int tries = 0; tries < 500 && control("status").rfind("ok", 0) != 0; ++tries) poll(nullptr, 0, 10);
    EXPECT_EQ(control("status").rfind("ok", 0), 0u) << "the virtual TI-85 did not start";
  }
  std::string control(const std::string& line) { return ControlCommand(folder.at("ctl.sock"), line); }
  std::string ports() const { return "TESSARO_PORTS=LPT1=virtual:" + folder.at("ti85.sock"); }
  std::unique_ptr<Process> start(const std::vector<std::string>& args, const std::string& ports = "") {
    return std::make_unique<Process>(Tool, args, folder.work().string(),
                                     std::vector<std::string>{ports.empty() ? this->ports() : ports});
  }
  // Runs the tool to its end while the calculator does what `act` tells it,
  // once the tool waits.
  std::unique_ptr<Process> run(const std::vector<std::string>& args, const std::string& act = "") {
    auto tool = start(args);
    if (!act.empty()) {
      EXPECT_TRUE(tool->waitFor("Waiting for data...", false)) << tool->err;
      EXPECT_EQ(control(act), "ok");
    }
    return tool;
  }
  VarFileCheck read(const std::string& name) const {
    std::optional<Bytes> bytes = ReadWholeFile((folder.work() / name).string());
    return bytes ? ReadVarFile(*bytes) : VarFileCheck{VarFileProblem::NotTi85, "missing", {}};
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string EntryName(const VarFileEntry& entry) { return HeaderName(entry.header).value_or("?"); }

TEST(Ti85LinkReceive, ASingleVariableIsSavedUnderItsOwnName) {
  LinkRig s;
  auto tool = s.run({"receive"}, "send-var X");
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(tool->out, "X.85n\n");
  VarFileCheck file = s.read("X.85n");
  ASSERT_TRUE(file.ok()) << file.tail;
  ASSERT_EQ(file.file.entries.size(), 1u);
  EXPECT_EQ(EntryName(file.file.entries[0]), "X");
  // The progress captions, one a line when stderr is no terminal.
  EXPECT_NE(tool->err.find("Waiting for data...\nRecieving real 'X'\n"), std::string::npos) << tool->err;
}

// The names of the files written go to the standard output: when it can't
// take them, the file is still saved and the job is a file error.
TEST(Ti85LinkReceive, AStandardOutputThatCantBeWrittenIsAFileError) {
  LinkRig s;
  Process tool("/bin/sh", {"-c", "exec " + Tool + " receive >/dev/full"}, s.folder.work().string(), {s.ports()});
  ASSERT_TRUE(tool.waitFor("Waiting for data...", false)) << tool.err;
  EXPECT_EQ(s.control("send-var X"), "ok");
  EXPECT_EQ(tool.finish(), 3);
  EXPECT_NE(tool.err.find("ti85-link: can't write the standard output: No space left on device\n"), std::string::npos)
      << tool.err;
  EXPECT_TRUE(s.read("X.85n").ok());

  Process version("/bin/sh", {"-c", "exec " + Tool + " --version >/dev/full"}, s.folder.work().string());
  EXPECT_EQ(version.finish(), 3);
  EXPECT_EQ(version.err, "ti85-link: can't write the standard output: No space left on device\n");
}

TEST(Ti85LinkReceive, AGroupIsOneFileOrWithSplitOneFilePerVariable) {
  LinkRig s;
  auto group = s.run({"receive"}, "send-var Z HELLO S");
  ASSERT_EQ(group->finish(), 0) << group->err;
  std::vector<std::string> written = Lines(group->out);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].starts_with("group-") && written[0].ends_with(".85g")) << written[0];
  VarFileCheck file = s.read(written[0]);
  ASSERT_TRUE(file.ok()) << file.tail;
  ASSERT_EQ(file.file.entries.size(), 3u);
  EXPECT_EQ(EntryName(file.file.entries[2]), "S");

  // A folder named with a trailing slash is made if it is not there.
  auto split = s.run({"receive", "--split", "-o", "split/"}, "send-var Z HELLO S");
  ASSERT_EQ(split->finish(), 0) << split->err;
  EXPECT_EQ(split->out, "split/Z.85c\nsplit/HELLO.85p\nsplit/S.85s\n");
  for (const auto& [name, variable] : {std::pair{"split/HELLO.85p", "HELLO"}, {"split/S.85s", "S"}}) {
    VarFileCheck one = s.read(name);
    ASSERT_TRUE(one.ok()) << name;
    ASSERT_EQ(one.file.entries.size(), 1u);
    EXPECT_EQ(EntryName(one.file.entries[0]), variable);
    EXPECT_EQ(one.file.entries[0].parts, file.file.entries[name[6] == 'H' ? 1 : 2].parts);
  }
}

TEST(Ti85LinkReceive, ABackupIsSavedAsABackupFile) {
  LinkRig s;
  auto tool = s.run({"receive", "--no-pause"}, "send-backup");
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  std::vector<std::string> written = Lines(tool->out);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_TRUE(written[0].starts_with("backup-") && written[0].ends_with(".85b")) << written[0];
  VarFileCheck file = s.read(written[0]);
  ASSERT_TRUE(file.ok()) << file.tail;
  EXPECT_TRUE(file.file.backup);
  EXPECT_EQ(file.file.entries.at(0).parts.size(), 3u);
  EXPECT_NE(tool->err.find("Recieving memory backup part 3"), std::string::npos);
}

// Two calculators one after the other, both named PROG: the second file is
// numbered, nothing is overwritten.
TEST(Ti85LinkReceive, CountTakesThatManyTransfersAndNeverOverwrites) {
  LinkRig s;
  auto tool = s.run({"receive", "--count", "2"}, "send-var X");
  ASSERT_TRUE(tool->waitFor("X.85n\n", true)) << tool->err;
  // The tool waits again once the first file is saved.
  EXPECT_EQ(s.control("send-var X"), "ok");
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(tool->out, "X.85n\nX-2.85n\n");
  EXPECT_TRUE(s.read("X-2.85n").ok());
}

TEST(Ti85LinkReceive, AnExistingFileIsLeftAloneWithoutForce) {
  LinkRig s;
  const Bytes mine = {'m', 'i', 'n', 'e'};
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "x.85n").string(), mine));
  // Refused before anything is asked of the calculator.
  auto refused = s.run({"receive", "-o", "x.85n"});
  EXPECT_EQ(refused->finish(), 3);
  EXPECT_NE(refused->err.find("ti85-link: x.85n already exists; --force replaces it"), std::string::npos)
      << refused->err;
  EXPECT_EQ(ReadWholeFile((s.folder.work() / "x.85n").string()), mine);
  EXPECT_EQ(refused->out, "");

  auto forced = s.run({"receive", "-o", "x.85n", "--force"}, "send-var X");
  ASSERT_EQ(forced->finish(), 0) << forced->err;
  EXPECT_TRUE(s.read("x.85n").ok());
}

// A save the system refuses at the end (here the folder went away while the
// tool waited) says which file and why, and what the calculator sent is
// kept under its default name in the current folder: it exists nowhere
// else.
TEST(Ti85LinkReceive, ASaveThatFailsNamesTheFileAndKeepsTheTransfer) {
  LinkRig s;
  fs::create_directories(s.folder.work() / "gone");
  auto tool = s.run({"receive", "-o", "gone/x.85n"});
  ASSERT_TRUE(tool->waitFor("Waiting for data...", false)) << tool->err;
  fs::remove_all(s.folder.work() / "gone");
  EXPECT_EQ(s.control("send-var X"), "ok");
  EXPECT_EQ(tool->finish(), 3);
  EXPECT_NE(tool->err.find("ti85-link: Couldn't open file: gone/x.85n: No such file or directory"), std::string::npos)
      << tool->err;
  EXPECT_EQ(tool->out, "X.85n\n");
  EXPECT_NE(tool->err.find("ti85-link: The transfer is saved as X.85n instead"), std::string::npos) << tool->err;
  EXPECT_TRUE(s.read("X.85n").ok());
}

// A name no file can be made under is refused at once, before the port is
// even tried (it leads nowhere here), as a name that is taken is: nothing
// the calculator sends is lost to it at the end.
TEST(Ti85LinkFiles, ANameNoFileCanBeMadeUnderIsRefusedBeforeTheCalculatorIsAsked) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"receive", "-o", "nodir/x.85n"}, "Couldn't open file: nodir/x.85n: No such file or directory"},
      {{"receive", "-o", "plain/x.85n"}, "Couldn't open file: plain/x.85n: Not a directory"},
      {{"receive", "-o", "/proc/x.85n"}, "Couldn't open file: /proc/x.85n: "},
      {{"receive", "--split", "-o", "/proc/"}, "Couldn't save in /proc/: "},
      {{"screen", "-o", "nodir/lcd.png"}, "Couldn't open file: nodir/lcd.png: No such file or directory"},
      {{"screen", "--watch", "--frames", "4", "-o", "lesson/lcd.gif"},
       "Couldn't open file: lesson/lcd.gif: No such file or directory"},
      {{"screen", "--watch", "-o", "/proc/i.gif"}, "Couldn't open file: /proc/i.gif: "},
      {{"screen", "--watch", "-o", "/proc"}, "Couldn't save in /proc: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    TestFolder folder;
    ASSERT_TRUE(WriteWholeFile((folder.work() / "plain").string(), Bytes{1}));
    Process tool(Tool, c.args, folder.work().string(), {"TESSARO_PORTS=LPT1=virtual:/nonexistent/s"});
    EXPECT_EQ(tool.finish(), 3) << tool.err;
    EXPECT_NE(tool.err.find("ti85-link: " + std::string(c.says)), std::string::npos) << tool.err;
    EXPECT_EQ(tool.out, "");
    EXPECT_EQ(folder.workFiles(), std::vector<std::string>{"plain"});
  }
}

// A group file of reals (or nameless settings) of these types and names,
// each with ten data bytes.
Bytes GroupOf(const std::vector<std::pair<std::uint8_t, std::string>>& variables) {
  VarFile group;
  for (const auto& [type, name] : variables) {
    VarFileEntry entry;
    entry.header = {0x0A, 0x00, type, std::uint8_t(name.size())};
    for (char c : name) entry.header.push_back(std::uint8_t(c));
    entry.parts = {Bytes(10, std::uint8_t(group.entries.size() + 1))};
    group.entries.push_back(entry);
  }
  return *EncodeVarFile(group, nullptr);
}

struct SplitCase {
  const char* what;
  std::vector<std::pair<std::uint8_t, std::string>> variables;
  std::vector<std::string> files;  // the names the job prints, in order
};

// Names that make one file name are told apart within the job, even with
// --force, which replaces only what was there before: here the first file's
// name, made beforehand.
TEST(Ti85LinkReceive, OneJobNeverWritesTwoFilesUnderOneName) {
  const SplitCase cases[] = {
      {"A-theta and A-alpha", {{0x00, "A\xC1"}, {0x00, "A\xBB"}}, {"out/A_.85n", "out/A_-2.85n"}},
      {"two nameless settings", {{0x17, ""}, {0x18, ""}}, {"out/unnamed.85r", "out/unnamed-2.85r"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.what);
    LinkRig s;
    ASSERT_TRUE(WriteWholeFile(s.folder.at("group.85g"), GroupOf(c.variables)));
    fs::create_directories(s.folder.work() / "out");
    ASSERT_TRUE(WriteWholeFile((s.folder.work() / c.files[0]).string(), Bytes{'o', 'l', 'd'}));
    auto tool = s.run({"receive", "--split", "--force", "-o", "out/"}, "send " + s.folder.at("group.85g"));
    ASSERT_EQ(tool->finish(), 0) << tool->err;
    EXPECT_EQ(Lines(tool->out), c.files);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      VarFileCheck file = s.read(c.files[i]);
      ASSERT_TRUE(file.ok()) << c.files[i] << file.tail;
      EXPECT_EQ(file.file.entries.at(0).parts.at(0), Bytes(10, std::uint8_t(i + 1))) << c.files[i];
    }
  }
}

// Names as the calculator writes them, both ways and in the calculator's
// own log, never its raw bytes.
TEST(Ti85LinkReceive, NamesAreShownInTheCalculatorsCharacters) {
  LinkRig s;
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "theta.85n").string(), GroupOf({{0x00, "A\xC1"}})));
  auto send = s.start({"send", "theta.85n"});
  ASSERT_EQ(send->finish(), 0) << send->err;
  EXPECT_NE(send->err.find("Sending real 'A\u03B8'"), std::string::npos) << send->err;
  EXPECT_NE(s.control("status").find(" A\u03B8"), std::string::npos) << s.control("status");
  auto receive = s.run({"receive", "-o", "back.85n"}, "send-var A\u03B8");
  ASSERT_EQ(receive->finish(), 0) << receive->err;
  EXPECT_NE(receive->err.find("Recieving real 'A\u03B8'"), std::string::npos) << receive->err;
}

TEST(Ti85LinkReceive, ASilentCalculatorEndsWithTheTimeOut) {
  LinkRig s;
  auto tool = s.start({"receive", "--timeout", "0.3"});
  EXPECT_EQ(tool->finish(), 1);
  EXPECT_NE(tool->err.find("ti85-link: no answer from the calculator within the time-out"), std::string::npos)
      << tool->err;
  EXPECT_EQ(tool->err.find("User Abort!"), std::string::npos);
  EXPECT_TRUE(s.folder.workFiles().empty());
}

// Over a GrayLink (the virtual TI-85 behind its pseudo-terminal): the
// screen comes as bytes through the cable, and a silent calculator still
// ends the job with the time-out.
TEST(Ti85LinkGrayLink, TheScreenComesOverTheCableAndSilenceStillTimesOut) {
  TestFolder folder;
  Process calculator(Calculator, {"--graylink", "--no-offer", "--quiet", "--fast", "--timeout", "0"},
                     folder.dir.string());
  ASSERT_TRUE(calculator.waitFor("\n", true)) << calculator.err;
  const std::string ports = "TESSARO_PORTS=COM1=graylink:" + calculator.out.substr(0, calculator.out.find('\n'));
  Process screen(Tool, {"screen", "-o", "lcd.pbm", "--no-pause"}, folder.work().string(), {ports});
  ASSERT_EQ(screen.finish(), 0) << screen.err;
  EXPECT_EQ(fs::file_size(folder.work() / "lcd.pbm"), 10 + 1024u);
  Process receive(Tool, {"receive", "--timeout", "0.3"}, folder.work().string(), {ports});
  EXPECT_EQ(receive.finish(), 1);
  EXPECT_NE(receive.err.find("no answer from the calculator within the time-out"), std::string::npos) << receive.err;
}

// Bytes of a group file of two reals, A and B.
Bytes TwoReals() {
  VarFile group;
  for (char name : {'A', 'B'}) {
    VarFileEntry entry;
    entry.header = {0x0A, 0x00, 0x00, 0x01, std::uint8_t(name)};
    entry.parts = {{0x00, 0x00, 0xFC, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
    group.entries.push_back(entry);
  }
  return *EncodeVarFile(group, nullptr);
}

TEST(Ti85LinkSend, TheReportNamesEachVariableAndTheOneRefused) {
  LinkRig s;
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "two.85g").string(), TwoReals()));
  EXPECT_EQ(s.control("refuse skip"), "ok");
  auto tool = s.start({"send", "two.85g"});
  EXPECT_EQ(tool->finish(), 1) << tool->err;
  EXPECT_NE(tool->err.find("ti85-link: two.85g: real 'A' skipped: the calculator declined it\n"), std::string::npos)
      << tool->err;
  EXPECT_NE(tool->err.find("ti85-link: two.85g: real 'B' taken\n"), std::string::npos) << tool->err;
  EXPECT_NE(tool->err.find("ti85-link: two.85g: 1 of 2 variables was skipped by the calculator.\n"),
            std::string::npos)
      << tool->err;
  EXPECT_TRUE(fs::exists(s.folder.dir / "store" / "B.85n"));
  EXPECT_FALSE(fs::exists(s.folder.dir / "store" / "A.85n"));

  EXPECT_EQ(s.control("refuse skip 2"), "ok");
  auto both = s.start({"send", "two.85g"});
  EXPECT_EQ(both->finish(), 1) << both->err;
  EXPECT_NE(both->err.find("ti85-link: two.85g: 2 of 2 variables were skipped by the calculator.\n"),
            std::string::npos)
      << both->err;
}

// The calculator ends the transfer (EXIT) in the first file: the line says
// how many were sent, and the files after it are named as not sent.
TEST(Ti85LinkSend, AStoppedTransferNamesWhatWasNotSent) {
  LinkRig s;
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "two.85g").string(), TwoReals()));
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "again.85g").string(), TwoReals()));
  EXPECT_EQ(s.control("refuse exit"), "ok");
  auto tool = s.start({"send", "two.85g", "again.85g"});
  EXPECT_EQ(tool->finish(), 1) << tool->err;
  EXPECT_NE(tool->err.find("ti85-link: two.85g: real 'A' refused: the calculator ended the transfer\n"
                           "ti85-link: two.85g: The calculator stopped the transfer: 0 of 2 variables sent.\n"
                           "ti85-link: again.85g: not sent: the transfer ended before it\n"),
            std::string::npos)
      << tool->err;
  EXPECT_FALSE(fs::exists(s.folder.dir / "store" / "B.85n"));
}

TEST(Ti85LinkSend, OutOfMemoryStopsWithTheCalculatorsMessage) {
  LinkRig s({"--memory", "0"});
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "two.85g").string(), TwoReals()));
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "again.85g").string(), TwoReals()));
  auto tool = s.start({"send", "two.85g", "again.85g"});
  EXPECT_EQ(tool->finish(), 1);
  EXPECT_NE(tool->err.find("ti85-link: Calculator out of memory!\n"), std::string::npos) << tool->err;
  EXPECT_NE(tool->err.find("real 'A' refused: the calculator is out of memory"), std::string::npos);
  // Nothing more is offered: not B, not the second file.
  EXPECT_EQ(tool->err.find("'B'"), std::string::npos) << tool->err;
  EXPECT_NE(tool->err.find("two.85g: The calculator stopped the transfer: 0 of 2 variables sent."), std::string::npos);
  EXPECT_NE(tool->err.find("again.85g: not sent"), std::string::npos) << tool->err;
  EXPECT_EQ(tool->err.find("again.85g: real"), std::string::npos) << tool->err;
}

TEST(Ti85LinkSend, AFileThatIsNoVariableFileIsAFileError) {
  LinkRig s;
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "notes.85p").string(), Bytes{'h', 'i'}));
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "two.85g").string(), TwoReals()));
  // A real whose header gives 10 bytes in an entry of 30: a calculator
  // would make room for 10.
  Bytes sized = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
  sized.insert(sized.end(), 42, ' ');
  const Bytes section = {5, 0, 10, 0, 0x00, 1, 'R', 30, 0};
  sized.push_back(std::uint8_t(section.size() + 30));
  sized.push_back(0);
  sized.insert(sized.end(), section.begin(), section.end());
  sized.insert(sized.end(), 30, 0);
  const int sum = 5 + 10 + 1 + 'R' + 30;
  sized.insert(sized.end(), {std::uint8_t(sum), 0});
  ASSERT_TRUE(WriteWholeFile((s.folder.work() / "sized.85n").string(), sized));
  // Every file is checked before any is sent: each broken one is named,
  // and the good one before them is not sent either.
  auto tool = s.start({"send", "two.85g", "notes.85p", "missing.85n", "sized.85n"});
  EXPECT_EQ(tool->finish(), 3);
  EXPECT_NE(tool->err.find("notes.85p isn't in TI85 format!"), std::string::npos) << tool->err;
  EXPECT_NE(tool->err.find("sized.85n has a variable, real 'R', whose header gives 10 bytes of data but whose "
                           "entry holds 30!"),
            std::string::npos)
      << tool->err;
  EXPECT_NE(tool->err.find("ti85-link: Couldn't open file: missing.85n: No such file or directory"),
            std::string::npos)
      << tool->err;
  EXPECT_EQ(tool->err.find("taken"), std::string::npos) << tool->err;
  EXPECT_FALSE(fs::exists(s.folder.dir / "store" / "A.85n"));
}

// The calculator shows a picture of the test's own: a dark pixel at the
// top left, a dark bottom row, and every other pixel light.
Bytes TestScreenPbm() {
  const std::string head = "P4\n128 64\n";
  Bytes pbm(head.begin(), head.end());
  Bytes bits(1024, 0x00);
  bits[0] = 0x80;
  std::fill(bits.end() - 16, bits.end(), 0xFF);
  pbm.insert(pbm.end(), bits.begin(), bits.end());
  return pbm;
}

struct GreyImage {
  png_uint_32 width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
  int at(png_uint_32 x, png_uint_32 y) const { return pixels.at(y * width + x); }
};

// libpng's own reader, nothing of ours: the picture as 8-bit greys.
std::optional<GreyImage> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_GRAY;
  GreyImage grey{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, grey.pixels.data(), 0, nullptr)) return std::nullopt;
  return grey;
}

TEST(Ti85LinkScreen, TheLcdIsWrittenAsTheExportsPicture) {
  TestFolder pictureFolder("-picture");
  const std::string screen = pictureFolder.at("screen.pbm");
  ASSERT_TRUE(WriteWholeFile(screen, TestScreenPbm()));
  LinkRig s({"--screen", screen});
  auto tool = s.start({"screen", "-o", "lcd.png", "--no-pause"});
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(tool->out, "lcd.png\n");
  std::optional<GreyImage> png = ReadPng((s.folder.work() / "lcd.png").string());
  ASSERT_TRUE(png);
  // The 130x66 picture of the export, each of its pixels a square.
  ASSERT_EQ(png->width * 66, png->height * 130u);
  const png_uint_32 scale = png->width / 130;
  ASSERT_GE(scale, 1u);
  auto pixel = [&](int x, int y) { return png->at(x * scale + scale / 2, y * scale + scale / 2); };
  EXPECT_EQ(pixel(0, 0), 252);   // the border
  EXPECT_EQ(pixel(1, 1), 0);     // the dark pixel at the LCD's top left
  EXPECT_EQ(pixel(2, 1), 168);   // its light neighbour
  EXPECT_EQ(pixel(64, 64), 0);   // the dark bottom row
  EXPECT_EQ(pixel(64, 63), 168);
  EXPECT_EQ(pixel(129, 65), 252);

  // The other pictures by their names' extensions: the export's BMP and
  // PCX, and the bare LCD as a raw PBM.
  const std::tuple<const char*, std::size_t, std::uint8_t> others[] = {
      {"lcd.bmp", 9790, 'B'}, {"lcd.pcx", 9477, 0x0A}, {"lcd.pbm", 10 + 1024, 'P'}};
  for (const auto& [name, size, first] : others) {
    auto other = s.start({"screen", "-o", name, "--no-pause"});
    ASSERT_EQ(other->finish(), 0) << other->err;
    std::optional<Bytes> bytes = ReadWholeFile((s.folder.work() / name).string());
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(bytes->size(), size) << name;
    EXPECT_EQ(bytes->at(0), first) << name;
  }
  std::optional<Bytes> pbm = ReadWholeFile((s.folder.work() / "lcd.pbm").string());
  EXPECT_EQ(*pbm, TestScreenPbm());
}

// TESSARO_PHASES: the marks a benchmark splits a screen job's time by, each
// a line of its time on the monotonic clock and its name, in the job's order.
TEST(Ti85LinkScreen, TheJobsMarksComeInOrderWhenAsked) {
  LinkRig s;
  const std::string marks = s.folder.at("marks.txt");
  Process tool(Tool, {"screen", "-o", "lcd.png", "--no-pause"}, s.folder.work().string(),
               {s.ports(), "TESSARO_PHASES=" + marks});
  ASSERT_EQ(tool.finish(), 0) << tool.err;
  const Bytes written = ReadWholeFile(marks).value_or(Bytes{});
  std::vector<std::string> names;
  double last = 0;
  for (const std::string& line : Lines(std::string(written.begin(), written.end()))) {
    const std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const double at = std::stod(line.substr(0, space));
    EXPECT_GE(at, last) << line;
    last = at;
    names.push_back(line.substr(space + 1));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"main", "port map", "kit", "port chosen", "checks", "port ready",
                                             "screen in", "written", "exit"}));
}

// A folder gets a picture inside it, named as the job names its pictures;
// a folder named with a trailing slash is made first.
TEST(Ti85LinkScreen, AFolderGetsAPictureInsideIt) {
  LinkRig s;
  for (const char* output : {"pictures/", "pictures"}) {
    auto tool = s.start({"screen", "-o", output, "--no-pause"});
    ASSERT_EQ(tool->finish(), 0) << output << "\n" << tool->err;
    std::vector<std::string> written = Lines(tool->out);
    ASSERT_EQ(written.size(), 1u) << output;
    EXPECT_TRUE(written[0].starts_with("pictures/lcd-") && written[0].ends_with(".png")) << written[0];
    EXPECT_TRUE(ReadPng((s.folder.work() / written[0]).string())) << written[0];
  }
  // Two captures within one second are numbered, not replaced.
  EXPECT_EQ(std::distance(fs::directory_iterator(s.folder.work() / "pictures"), fs::directory_iterator()), 2);
  EXPECT_EQ(s.folder.workFiles(), std::vector<std::string>{"pictures"});
}

// `screen` run with its output on a pseudo-terminal of 80x25 cells whose
// window size has the given pixels, which answers the tool's questions
// with `answers`; everything the tool wrote there. The answers wait in the
// terminal's input before the tool asks, which it reads as if they came
// after, so the test never races the tool's short wait for them.
std::string ScreenOnTerminal(LinkRig& s, int xPixels, int yPixels, const std::string& answers) {
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  size.ws_xpixel = std::uint16_t(xPixels);
  size.ws_ypixel = std::uint16_t(yPixels);
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "no pseudo-terminal";
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  EXPECT_EQ(write(master, answers.data(), answers.size()), ssize_t(answers.size()));
  const std::string folder = s.folder.work().string(), ports = s.ports();
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    if (login_tty(slave) != 0 || chdir(folder.c_str()) != 0) _exit(126);
    putenv(const_cast<char*>(ports.c_str()));
    setenv("TERM", "xterm", 1);
    for (const char* name : {"TMUX", "STY", "KITTY_WINDOW_ID", "TERM_PROGRAM", "COLORTERM"}) unsetenv(name);
    execl(Tool.c_str(), Tool.c_str(), "screen", "--no-pause", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  std::string written;
  char buffer[4096];
  for (pollfd ready{master, POLLIN, 0}; poll(&ready, 1, 20000) > 0;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the tool has ended and closed the terminal
    written.append(buffer, std::size_t(got));
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << written;
  return written;
}

// On a sixel terminal the LCD is drawn at the largest whole scale that
// fits 80 columns by the 23 rows above the prompt's: the cell from the
// window size's pixels where it has them, else from the terminal's answer.
// Neither cell is the 10x20 the tool would guess.
TEST(Ti85LinkScreen, TheSixelPictureIsScaledToTheTerminalsCell) {
  struct Case {
    int xPixels, yPixels;
    const char* cellAnswer;  // ESC [ 6 ; height ; width t
    int scale;
  };
  LinkRig s;
  for (const Case& c : {Case{0, 0, "\x1b[6;14;7t", 4},     // 560x322 for the 130x66 picture
                        Case{0, 0, "\x1b[6;24;12t", 7},    // 960x552
                        Case{640, 400, "\x1b[6;24;12t", 4}}) {  // 8x16 cells: 640x368
    SCOPED_TRACE(std::string(c.cellAnswer + 1) + " with " + std::to_string(c.xPixels) + "x" +
                 std::to_string(c.yPixels) + " pixels");
    const std::string written = ScreenOnTerminal(s, c.xPixels, c.yPixels, std::string(c.cellAnswer) + "\x1b[?62;4c");
    std::optional<SixelPicture> picture = DecodeSixel(written);
    ASSERT_TRUE(picture) << written;
    EXPECT_EQ(picture->width, 130 * c.scale);
    EXPECT_EQ(picture->height, 66 * c.scale);
  }
}

// Three screens for a watch, told apart by the LCD's first two pixels: both
// light, both dark, dark then light.
const std::uint8_t WatchFills[] = {0x00, 0xFF, 0x80};

// A folder of the three screens for --screen-cycle.
std::string WatchScreens(const TestFolder& folder) {
  const fs::path dir = folder.dir / "screens";
  fs::create_directories(dir);
  for (int i = 0; i < 3; ++i) {
    const std::string head = "P4\n128 64\n";
    Bytes pbm(head.begin(), head.end());
    pbm.insert(pbm.end(), 1024, WatchFills[i]);
    EXPECT_TRUE(WriteWholeFile((dir / ("screen" + std::to_string(i) + ".pbm")).string(), pbm));
  }
  return dir.string();
}

// The grey of picture pixel (x, y) in each frame of a GIF, read by giflib
// itself, nothing of ours; and each frame's delay in hundredths.
struct GifFrames {
  int width = 0, height = 0;
  std::vector<std::vector<int>> greys;  // per frame, width * height
  std::vector<int> delays;
  int grey(std::size_t frame, int x, int y) const { return greys.at(frame).at(std::size_t(y * width + x)); }
};
std::optional<GifFrames> ReadGif(const std::string& path) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return std::nullopt;
  std::optional<GifFrames> frames;
  if (DGifSlurp(gif) == GIF_OK) {
    frames.emplace();
    frames->width = gif->SWidth;
    frames->height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
      std::vector<int> greys;
      for (int p = 0; p < image.ImageDesc.Width * image.ImageDesc.Height; ++p)
        greys.push_back(map->Colors[image.RasterBits[p]].Green);
      frames->greys.push_back(greys);
      GraphicsControlBlock control{};
      DGifSavedExtensionToGCB(gif, i, &control);
      frames->delays.push_back(control.DelayTime);
    }
  }
  DGifCloseFile(gif, &error);
  return frames;
}

// The LCD's first two pixels as the export's greys (dark 0, light 168), in
// a picture of the export's look at this scale.
std::pair<int, int> FirstPixels(const std::function<int(int, int)>& grey, int scale) {
  return {grey(1 * scale + scale / 2, 1 * scale + scale / 2), grey(2 * scale + scale / 2, 1 * scale + scale / 2)};
}
std::pair<int, int> WantedPixels(int screen) {
  const std::uint8_t fill = WatchFills[screen];
  return {fill & 0x80 ? 0 : 168, fill & 0x40 ? 0 : 168};
}

TEST(Ti85LinkWatch, FramesBecomeAnAnimatedGifInTheOrderSent) {
  TestFolder screens("-screens");
  LinkRig s({"--screen-cycle", WatchScreens(screens)});
  auto tool = s.start({"screen", "--watch", "--frames", "3", "-o", "live.gif"});
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(tool->out, "live.gif\n");
  std::optional<GifFrames> gif = ReadGif((s.folder.work() / "live.gif").string());
  ASSERT_TRUE(gif);
  EXPECT_EQ(gif->width, 130 * 4);
  EXPECT_EQ(gif->height, 66 * 4);
  ASSERT_EQ(gif->greys.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto grey = [&](int x, int y) { return gif->grey(i, x, y); };
    EXPECT_EQ(FirstPixels(grey, 4), WantedPixels(int(i)));
    EXPECT_EQ(grey(1, 1), 252) << "the border";
    EXPECT_GE(gif->delays[i], 2);
  }
}

TEST(Ti85LinkWatch, AFolderGetsNumberedPngsAlsoWhenARequestIsMissed) {
  TestFolder screens("-screens");
  LinkRig s({"--screen-cycle", WatchScreens(screens)});
  ASSERT_EQ(s.control("busy 2500"), "ok");
  auto tool = s.start({"screen", "--watch", "--frames", "3", "-o", "shots/"});
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(Lines(tool->out),
            (std::vector<std::string>{"shots/lcd-0001.png", "shots/lcd-0002.png", "shots/lcd-0003.png"}));
  EXPECT_NE(tool->err.find("no answer; asking again"), std::string::npos) << tool->err;
  for (int i = 0; i < 3; ++i) {
    std::optional<GreyImage> png = ReadPng((s.folder.work() / Lines(tool->out)[std::size_t(i)]).string());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 130u * 4);
    EXPECT_EQ(FirstPixels([&](int x, int y) { return png->at(png_uint_32(x), png_uint_32(y)); }, 4),
              WantedPixels(i));
  }
  // A second run goes on with the numbers.
  auto again = s.start({"screen", "--watch", "--frames", "1", "-o", "shots"});
  ASSERT_EQ(again->finish(), 0) << again->err;
  EXPECT_EQ(again->out, "shots/lcd-0004.png\n");
}

TEST(Ti85LinkWatch, CtrlCEndsTheRunWithTheGifWhole) {
  TestFolder screens("-screens");
  LinkRig s({"--screen-cycle", WatchScreens(screens)});
  auto tool = s.start({"screen", "--watch", "-o", "live.gif"});
  ASSERT_TRUE(tool->waitFor("Watching the LCD: 2 frames", false)) << tool->err;
  tool->signal(SIGINT);
  EXPECT_EQ(tool->finish(), 130) << tool->err;
  EXPECT_EQ(tool->out, "live.gif\n");
  std::optional<GifFrames> gif = ReadGif((s.folder.work() / "live.gif").string());
  ASSERT_TRUE(gif);
  ASSERT_GE(gif->greys.size(), 2u);
  for (std::size_t i = 0; i < gif->greys.size(); ++i)
    EXPECT_EQ(FirstPixels([&](int x, int y) { return gif->grey(i, x, y); }, 4), WantedPixels(int(i % 3))) << i;
  EXPECT_EQ(s.folder.workFiles(), std::vector<std::string>{"live.gif"}) << "no temporary file left";
}

// --frames ends a run right after its last frame: in the animation that
// frame is held as long as the interval, or as the frame before it, rather
// than flashing by.
TEST(Ti85LinkWatch, TheLastFrameIsHeldWhenFramesEndTheRun) {
  const struct {
    std::vector<std::string> interval;
    int held;  // hundredths; 0: as long as the frame before
  } cases[] = {{{}, 0}, {{"--interval", "300"}, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    TestFolder screens("-screens");
    LinkRig s({"--screen-cycle", WatchScreens(screens)});
    std::vector<std::string> args = {"screen", "--watch", "--frames", "3", "-o", "live.gif"};
    args.insert(args.end(), c.interval.begin(), c.interval.end());
    auto tool = s.start(args);
    ASSERT_EQ(tool->finish(), 0) << tool->err;
    std::optional<GifFrames> gif = ReadGif((s.folder.work() / "live.gif").string());
    ASSERT_TRUE(gif);
    ASSERT_EQ(gif->delays.size(), 3u);
    EXPECT_EQ(gif->delays[2], c.held ? c.held : gif->delays[1]);
  }
}

// A recording is never thrown away: when its file cannot be written at the
// end (its folder went away during the run), it is saved in the current
// folder under the default name, and the job says where.
TEST(Ti85LinkWatch, ARecordingWhoseFileFailsIsSavedUnderAnotherName) {
  TestFolder screens("-screens");
  LinkRig s({"--screen-cycle", WatchScreens(screens)});
  fs::create_directories(s.folder.work() / "lesson");
  auto tool = s.start({"screen", "--watch", "-o", "lesson/live.gif"});
  ASSERT_TRUE(tool->waitFor("Watching the LCD: 2 frames", false)) << tool->err;
  fs::remove_all(s.folder.work() / "lesson");
  tool->signal(SIGINT);
  EXPECT_EQ(tool->finish(), 130) << tool->err;
  EXPECT_NE(tool->err.find("ti85-link: Couldn't open file: lesson/live.gif: No such file or directory"),
            std::string::npos)
      << tool->err;
  std::vector<std::string> written = Lines(tool->out);
  ASSERT_EQ(written.size(), 1u) << tool->out;
  EXPECT_TRUE(written[0].starts_with("lcd-") && written[0].ends_with(".gif")) << written[0];
  EXPECT_NE(tool->err.find("ti85-link: The recording is saved as " + written[0] + " instead"), std::string::npos)
      << tool->err;
  std::optional<GifFrames> gif = ReadGif((s.folder.work() / written[0]).string());
  ASSERT_TRUE(gif);
  EXPECT_GE(gif->greys.size(), 2u);
  EXPECT_EQ(s.folder.workFiles(), written);
}

// Also a time-out under a millisecond, which is one millisecond rather than
// none.
TEST(Ti85LinkWatch, ASilentCalculatorFailsOnlyWithTheTimeOutAndNoFrame) {
  for (const char* timeout : {"1", "0.0004"}) {
    SCOPED_TRACE(timeout);
    LinkRig s;
    ASSERT_EQ(s.control("off"), "ok");
    auto tool = s.start({"screen", "--watch", "--timeout", timeout, "-o", "live.gif"});
    EXPECT_EQ(tool->finish(10000), 1) << tool->err;
    EXPECT_NE(tool->err.find("no answer from the calculator within the time-out"), std::string::npos) << tool->err;
    EXPECT_EQ(tool->out, "");
    EXPECT_TRUE(s.folder.workFiles().empty());
  }
}

// -o - with stdout no terminal (a pipe, "> x.png"): stdout takes the
// picture's file, a PNG, or with --watch the animated GIF; nothing else is
// written to stdout, and no file.
TEST(Ti85LinkScreen, DashWritesThePictureToStdoutWhenItIsNoTerminal) {
  TestFolder screens("-screens");
  LinkRig s({"--screen-cycle", WatchScreens(screens)});
  auto still = s.start({"screen", "-o", "-", "--no-pause"});
  ASSERT_EQ(still->finish(), 0) << still->err;
  ASSERT_TRUE(WriteWholeFile(s.folder.at("still.png"), Bytes(still->out.begin(), still->out.end())));
  std::optional<GreyImage> png = ReadPng(s.folder.at("still.png"));
  ASSERT_TRUE(png) << "stdout holds no PNG: " << still->out.substr(0, 40);
  EXPECT_EQ(png->width, 130u * 4);
  EXPECT_EQ(FirstPixels([&](int x, int y) { return png->at(png_uint_32(x), png_uint_32(y)); }, 4), WantedPixels(0));

  auto watch = s.start({"screen", "--watch", "--frames", "2", "-o", "-"});
  ASSERT_EQ(watch->finish(), 0) << watch->err;
  ASSERT_TRUE(WriteWholeFile(s.folder.at("live.gif"), Bytes(watch->out.begin(), watch->out.end())));
  std::optional<GifFrames> gif = ReadGif(s.folder.at("live.gif"));
  ASSERT_TRUE(gif) << "stdout holds no GIF: " << watch->out.substr(0, 40);
  ASSERT_EQ(gif->greys.size(), 2u);
  EXPECT_EQ(FirstPixels([&](int x, int y) { return gif->grey(1, x, y); }, 4), WantedPixels(2));
  EXPECT_TRUE(s.folder.workFiles().empty());
}

struct TraceCase {
  std::vector<std::string> args;
  int status;
  const char* says;
};

// The trace obeys the rule of every file the tool writes, and is never the
// file the job writes or sends: all is refused before the trace is opened,
// and the files there are left as they were.
TEST(Ti85LinkTrace, TheTraceNeverReplacesAFileUnasked) {
  const TraceCase cases[] = {
      {{"screen", "-o", "s.pbm", "--trace", "s.pbm"}, 2, "--trace and -o name the same file"},
      {{"screen", "-o", "s.pbm", "--trace", "./s.pbm", "--force"}, 2, "--trace and -o name the same file"},
      {{"screen", "-o", "lcd", "--trace", "lcd.png"}, 2, "--trace and -o name the same file"},
      {{"receive", "-o", "x.85n", "--trace", "x.85n", "--force"}, 2, "--trace and -o name the same file"},
      {{"send", "two.85g", "--trace", "two.85g", "--force"}, 2, "--trace names two.85g, a file to send"},
      {{"screen", "-o", "new.png", "--trace", "t.txt"}, 3, "t.txt already exists; --force replaces it"},
  };
  for (const TraceCase& c : cases) {
    TestFolder folder;
    const Bytes mine = {'m', 'i', 'n', 'e'};
    for (const char* name : {"s.pbm", "lcd.png", "x.85n", "two.85g", "t.txt"})
      ASSERT_TRUE(WriteWholeFile((folder.work() / name).string(), mine));
    Process tool(Tool, c.args, folder.work().string(), {"TESSARO_PORTS=LPT1=virtual:/nonexistent/s"});
    EXPECT_EQ(tool.finish(), c.status) << c.says << "\n" << tool.err;
    EXPECT_NE(tool.err.find(c.says), std::string::npos) << tool.err;
    for (const std::string& name : folder.workFiles())
      EXPECT_EQ(ReadWholeFile((folder.work() / name).string()), mine) << c.says << ": " << name;
    EXPECT_EQ(folder.workFiles().size(), 5u) << c.says;
  }
}

// A trace inside the folder a job saves in is one of the job's own files:
// a variable of the same name is numbered rather than replacing it.
TEST(Ti85LinkTrace, AReceivedFileNeverReplacesTheTrace) {
  LinkRig s;
  fs::create_directories(s.folder.work() / "out");
  auto tool = s.run({"receive", "-o", "out/", "--force", "--trace", "out/X.85n"}, "send-var X");
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(tool->out, "out/X-2.85n\n");
  EXPECT_TRUE(s.read("out/X-2.85n").ok());
  std::optional<Bytes> trace = ReadWholeFile((s.folder.work() / "out/X.85n").string());
  ASSERT_TRUE(trace);
  EXPECT_NE(std::string(trace->begin(), trace->end()).find("TI->PC 85 VAR"), std::string::npos);
}

}  // namespace

namespace {

struct StopCase {
  const char* name;
  std::vector<std::string> args;
  const char* waitingText;  // on stderr once the tool waits for the calculator
  bool pulls;               // the tool waits with a line pulled low
  int signal;
  int status;
};

// Ctrl+C or SIGTERM stops a job as a key press does: the lines end idle,
// nothing is written, and the status says which signal it was. A send is
// stopped half way through its first bit, with a line pulled low.
TEST(Ti85LinkStop, ASignalEndsTheJobWithTheLinesIdleAndNothingWritten) {
  const StopCase cases[] = {
      {"receive, Ctrl+C", {"receive"}, "Waiting for data...", false, SIGINT, 130},
      {"send, SIGTERM", {"send", "two.85g"}, "Sending real 'A'", true, SIGTERM, 143},
      {"send, hang-up", {"send", "two.85g"}, "Sending real 'A'", true, SIGHUP, 129},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    ASSERT_TRUE(WriteWholeFile((folder.work() / "two.85g").string(), TwoReals()));
    SilentFarEnd far(folder.at("far.sock"));
    Process tool(Tool, c.args, folder.work().string(), {"TESSARO_PORTS=LPT1=virtual:" + folder.at("far.sock")});
    ASSERT_TRUE(tool.waitFor(c.waitingText, false)) << tool.err;
    if (c.pulls) {
      ASSERT_TRUE(far.waitForPull());
    }
    tool.signal(c.signal);
    EXPECT_EQ(tool.finish(), c.status) << tool.err;
    far.followToTheEnd();
    EXPECT_TRUE(far.a && far.b) << "line A " << far.a << ", line B " << far.b;
    EXPECT_EQ(folder.workFiles(), std::vector<std::string>{"two.85g"});
    EXPECT_EQ(tool.out, "");
  }
}

// A stop that comes while the PC acknowledges the screen, all of which has
// come: the capture is stopped, so nothing is written, to a file or to
// stdout. The calculator stops answering there: the request and its
// acknowledge (4 bytes each) and the screen packet (1030 bytes) are 8304
// bits.
TEST(Ti85LinkStop, AScreenStoppedAsItIsAcknowledgedWritesNothing) {
  for (const char* output : {"lcd.png", "-"}) {
    SCOPED_TRACE(output);
    LinkRig s({"--stall-after", "8306"});
    auto tool = s.start({"screen", "-o", output, "--trace", "-"});
    ASSERT_TRUE(tool->waitFor("TI->PC 85 DATA len 1024", false)) << tool->err;
    tool->signal(SIGTERM);
    EXPECT_EQ(tool->finish(), 143) << tool->err;
    EXPECT_NE(tool->err.find("ti85-link: User Abort!"), std::string::npos) << tool->err;
    EXPECT_EQ(tool->out, "");
    EXPECT_TRUE(s.folder.workFiles().empty());
  }
}

// A port with nothing behind it: a missing tty (bit cable or GrayLink), a
// virtual link or TCP port with nobody listening. Each job fails at once,
// exit 1, with the reason said once, and waits on nothing.
TEST(Ti85LinkPorts, APortWithNothingBehindItFailsEachJobAtOnce) {
  TestFolder folder;
  ASSERT_TRUE(WriteWholeFile((folder.work() / "two.85g").string(), TwoReals()));
  const std::string missing = folder.at("no-such-tty");
  const std::string nobody = folder.at("nobody.sock");
  const struct {
    std::string ports;
    std::vector<std::string> job;
    std::string says;
  } cases[] = {
      {"COM1=graylink:" + missing, {"send", "two.85g"}, "Cannot open " + missing + ": No such file or directory."},
      {"COM1=" + missing, {"send", "two.85g"}, "Cannot open " + missing + ": No such file or directory."},
      // The virtual TI-85 beside this build's ti85-link, by its whole path.
      {"LPT1=virtual:" + nobody, {"receive"}, "No virtual TI-85 at " + nobody + ": No such file or directory. Start " +
                                               fs::canonical(Calculator).string() + " --listen " + nobody + "."},
      {"LPT1=virtual:" + nobody, {"screen", "-o", "lcd.png"}, "No virtual TI-85 at " + nobody},
      {"LPT1=virtual:" + nobody, {"test"}, "Link cable is not working properly! No virtual TI-85 at " + nobody},
      {"COM1=tcp:127.0.0.1:1", {"send", "two.85g"}, "No virtual TI-85 at 127.0.0.1:1: Connection refused."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ports + " " + c.job[0]);
    Process tool(Tool, c.job, folder.work().string(), {"TESSARO_PORTS=" + c.ports});
    EXPECT_EQ(tool.finish(10000), 1) << tool.err;
    const std::size_t at = tool.err.find(c.says);
    EXPECT_NE(at, std::string::npos) << tool.err;
    EXPECT_EQ(tool.err.find(c.says, at + 1), std::string::npos) << "said twice: " << tool.err;
    EXPECT_EQ(tool.err.find("Waiting for data"), std::string::npos) << tool.err;
    EXPECT_FALSE(fs::exists(folder.work() / "lcd.png"));
  }
}

// The virtual TI-85 takes one PC at a time: a second one is turned away, and
// its job says so.
TEST(Ti85LinkPorts, ASecondProgramOnTheLinkIsTurnedAwayAndToldSo) {
  LinkRig s;
  VirtualLink first(VirtualLinkAddress::UnixConnect(s.folder.at("ti85.sock")));
  first.start();
  ASSERT_TRUE(first.waitConnected(5000));
  auto second = s.start({"receive"});
  EXPECT_EQ(second->finish(10000), 1);
  EXPECT_NE(second->err.find("The virtual TI-85 at " + s.folder.at("ti85.sock") +
                             " is linked to another program already"),
            std::string::npos)
      << second->err;
}

// The tool with a settings file of the test's own. putenv() of a name
// without "=" takes the variable away: TESSARO_PORTS unset, so the file's
// ports are the ones in use.
std::unique_ptr<Process> WithSettings(LinkRig& s, const std::string& text, const std::vector<std::string>& args,
                                      const std::string& ports = "TESSARO_PORTS") {
  const std::string file = s.folder.at("tessaro.conf");
  std::ofstream(file) << text;
  return std::make_unique<Process>(Tool, args, s.folder.work().string(),
                                   std::vector<std::string>{"TESSARO_CONFIG=" + file, ports});
}

TEST(Ti85LinkSettings, TheFileAloneGivesThePortsTheSlotAndThePause) {
  LinkRig s;
  const std::string file = s.folder.at("tessaro.conf");
  const std::string text = "# the calculator on COM2\nports = LPT1=virtual:" + s.folder.at("nobody.sock") +
                           ",COM2=virtual:" + s.folder.at("ti85.sock") + "\nport = COM2\npause = off\n";
  auto list = WithSettings(s, text, {"ports"});
  ASSERT_EQ(list->finish(), 0) << list->err;
  const std::vector<std::string> lines = Lines(list->out);
  ASSERT_EQ(lines.size(), 12u) << list->out;
  EXPECT_EQ(lines[0], "Settings file: " + file);
  EXPECT_EQ(lines[1], "Ports, from " + file + ":2:");
  EXPECT_TRUE(lines[2].starts_with("  LPT1  virtual:" + s.folder.at("nobody.sock"))) << lines[2];
  EXPECT_NE(lines[2].find("virtual link    0x378   does not open: No virtual TI-85 at " + s.folder.at("nobody.sock")),
            std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "  LPT2  -");
  EXPECT_TRUE(lines[7].starts_with("  COM2  virtual:" + s.folder.at("ti85.sock"))) << lines[7];
  EXPECT_TRUE(lines[7].ends_with("virtual link    0x2f8   opens")) << lines[7];
  EXPECT_EQ(lines[10], "Jobs use: COM2, from " + file + ":3");
  EXPECT_EQ(lines[11], "Byte pause: off, from " + file + ":4");

  // A job takes the same: the transfer comes over COM2.
  auto tool = WithSettings(s, text, {"receive"});
  ASSERT_TRUE(tool->waitFor("Waiting for data...", false)) << tool->err;
  EXPECT_EQ(s.control("send-var X"), "ok");
  ASSERT_EQ(tool->finish(), 0) << tool->err;
  EXPECT_EQ(tool->out, "X.85n\n");
}

TEST(Ti85LinkSettings, TessaroPortsAndTheCommandLineWinOverTheFile) {
  LinkRig s;
  const std::string file = s.folder.at("tessaro.conf");
  const std::string text = "ports = COM2=virtual:/nonexistent/s\nport = COM2\npause = off\n";
  auto list = WithSettings(s, text, {"ports", "--pause"}, s.ports());
  ASSERT_EQ(list->finish(), 0) << list->err;
  const std::vector<std::string> lines = Lines(list->out);
  ASSERT_EQ(lines.size(), 12u) << list->out;
  EXPECT_EQ(lines[1], "Ports, from TESSARO_PORTS:");
  EXPECT_TRUE(lines[2].ends_with("opens")) << lines[2];
  EXPECT_EQ(lines[7], "  COM2  -");
  EXPECT_EQ(lines[10], "Jobs use: LPT1, the first port present; " + file + ":2 names COM2, which is not among the ports");
  EXPECT_EQ(lines[11], "Byte pause: on (1 ms after each data byte), from the command line");

  list = WithSettings(s, text, {"ports", "--port", "lpt1", "--no-pause"}, s.ports());
  ASSERT_EQ(list->finish(), 0) << list->err;
  EXPECT_NE(list->out.find("Jobs use: LPT1, from the command line\nByte pause: off, from the command line\n"),
            std::string::npos) << list->out;
}

// A job never runs on settings other than the ones the user wrote: each
// problem is one line naming the file and line, exit status 2, and no
// file is written. The listing still shows what the defaults give.
TEST(Ti85LinkSettings, AProblemInTheFileEndsEveryJobWithTheLineThatIsWrong) {
  LinkRig s;
  const std::string file = s.folder.at("tessaro.conf");
  const std::string text = "ports = " + std::string("LPT1=virtual:") + s.folder.at("ti85.sock") +
                           "\nspeed = 9600\npause = fast\n";
  const std::string said = "ti85-link: " + file + ":2: unknown key \"speed\" (the keys are ports, port and pause)\n"
                           "ti85-link: " + file + ":3: pause \"fast\": want on or off\n";
  auto job = WithSettings(s, text, {"receive"});
  EXPECT_EQ(job->finish(), 2);
  EXPECT_EQ(job->err, said);
  EXPECT_EQ(job->out, "");
  EXPECT_TRUE(s.folder.workFiles().empty());

  auto list = WithSettings(s, text, {"ports"});
  EXPECT_EQ(list->finish(), 2);
  EXPECT_EQ(list->err, said);
  EXPECT_NE(list->out.find("Byte pause: on (1 ms after each data byte), the default\n"), std::string::npos) << list->out;
}

struct UsageCase {
  std::vector<std::string> args;
  const char* ports;
  const char* says;
};

TEST(Ti85LinkUsage, WrongUsageAndABadPortMapExitWithTwo) {
  const UsageCase cases[] = {
      {{}, "", "no command given"},
      {{"fetch"}, "", "unknown command fetch"},
      {{"send"}, "", "send needs at least one file"},
      {{"receive", "--count", "0"}, "", "--count needs a whole number from 1"},
      {{"receive", "--timeout", "soon"}, "", "--timeout needs a number of seconds"},
      {{"receive", "--port", "LPT5"}, "", "--port needs LPT1..LPT4 or COM1..COM4"},
      {{"receive", "--frobnicate"}, "", "unknown option --frobnicate"},
      {{"receive", "--watch"}, "", "--watch belongs to screen"},
      {{"screen", "--frames", "3"}, "", "--frames and --interval go with --watch"},
      {{"screen", "--watch", "--frames", "0"}, "", "--frames needs a whole number from 1"},
      {{"screen", "--watch", "--interval", "0.5"}, "", "--interval needs a whole number of milliseconds"},
      {{"screen", "--watch", "-o", "live.bmp"}, "LPT1=virtual:/nonexistent/s", "--watch writes an animated .gif"},
      {{"test", "extra"}, "", "ti85-link: test takes no file names: extra is one too many\n"},
      {{"receive", "x.85n"}, "", "receive takes no file names (use -o)"},
      {{"receive", "--count", "2", "--loop"}, "", "--count and --loop don't go together"},
      {{"send", "--split", "x.85n"}, "", "--split, --count and --loop belong to receive"},
      {{"receive", "--split", "-o", "one.85g"}, "LPT1=virtual:/nonexistent/s", "-o must name a folder"},
      {{"receive", "--port", "com2"}, "LPT1=virtual:/nonexistent/s", "There is no port COM2"},
      {{"receive"}, "LPT1=nonsense", "ti85-link: TESSARO_PORTS entry \"LPT1=nonsense\""},
      {{"receive"}, "", "No LPT or COM ports present!"},
  };
  for (const UsageCase& c : cases) {
    TestFolder folder;
    Process tool(Tool, c.args, folder.work().string(), {std::string("TESSARO_PORTS=") + c.ports});
    EXPECT_EQ(tool.finish(), 2) << c.says << "\n" << tool.err;
    EXPECT_NE(tool.err.find(c.says), std::string::npos) << tool.err;
    EXPECT_EQ(tool.out, "");
  }
}

}  // namespace
