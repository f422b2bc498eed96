// ti85-files show, picture and program: what files hold, read as a user
// reads it, and made from text.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/support/test_files.h"
#include "tests/ti85_vars/var_file_fixtures.h"
#include "tests/tools/ti85_files/ti85_files_fixture.h"
#include "ti85_vars/var_file.h"
#include "tools/ti85_files/ti85_files.h"

namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Adds text input to the shared fixture. Each test puts its input in place or takes it from the
// corpus, calls Run, and compares the status and the output, and often the files left behind.
class Contents : public Ti85Files {
 protected:
  // The bytes go to disk as they stand, with no line end or closing zero added, so the line and
  // column in a message can be counted from the literal.
  std::string PutText(const std::string& name, const std::string& text) {
    return Put(name, Bytes(text.begin(), text.end()));
  }
};

// The size in the header is taken from data, so the two agree even when the contents are nonsense;
// the cast wraps above 65535 bytes. Several entries joined with Concat make the section of a
// group.
Bytes Entry(std::uint8_t type, const std::string& name, const Bytes& data) {
  return Concat({Counted(VarHeader(std::uint16_t(data.size()), type, name)), Counted(data)});
}

// A ten-byte real that show prints as 1; it also serves as a single list element.
const Bytes One = {0x00, 0x00, 0xFC, 0x10, 0, 0, 0, 0, 0, 0};

// 0xF0 0x03 is the length 1008, low byte first: 128 x 63 pixels, eight to a byte. The highest bit
// is the leftmost pixel, so a first of 0x80 darkens pixel (0, 0) and a last of 0x01 darkens pixel
// (127, 62).
Bytes PictureData(std::uint8_t first, std::uint8_t last) {
  Bytes data(2 + 1008, 0);
  data[0] = 0xF0;
  data[1] = 0x03;
  data[2] = first;
  data.back() = last;
  return data;
}

TEST_F(Contents, EveryCorpusFileIsShownWithoutAnErrorLine) {
  SKIP_WITHOUT_CORPUS();
  std::vector<std::string> args = {"show"};
  for (const auto& item : fs::directory_iterator(Corpus / "ti85")) args.push_back(item.path().string());
  // The word "show" is counted too, so 41 stands for at least 40 files; a nearly empty folder
  // fails here instead of passing with little tested.
  ASSERT_GE(args.size(), 41u);
  EXPECT_EQ(Run(args), 0);
  // An entry that can't be read leaves the status at 0, so only this search notices one.
  EXPECT_EQ(out_.str().find("can't be read"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("  RND (program, 255 bytes):\n    0→A\n    0→B\n"), std::string::npos);
  EXPECT_NE(out_.str().find("  CENGINE (string, 3158 bytes, an assembly program for ZShell 4.0): \"CENGINE v5.0 \"\n"),
            std::string::npos);
  EXPECT_NE(out_.str().find("    TPN8     program, 191 bytes\n"), std::string::npos);
}

TEST_F(Contents, AnEntryThatCantBeReadGetsOneLineAndTheOthersAreShown) {
  // Five elements of ten bytes after the two-byte count would take 2 + 5 * 10 = 52 bytes; there
  // are 2 + 10 = 12.
  Bytes list = Concat({{0x05, 0x00}, One});  // says five elements, holds one
  std::string group = Put("g.85g", FileWithSection(Concat({Entry(0x00, "A", One), Entry(0x04, "L1", list),
                                                           Entry(0x0C, "S", StringData("HI")),
                                                           Entry(0x12, "P", {0x02, 0x00, 0x44, 0x31})})));
  // The damage lies inside the entries' data while the file around them is sound, so the status
  // stays 0.
  EXPECT_EQ(Run({"show", group}), 0);
  EXPECT_EQ(out_.str(), group + ": group of 4 variables\n"
                                "  A (real): 1\n"
                                "  L1 (real list): can't be read: the list says 5 elements, which take 52 bytes, but "
                                "its data holds 12\n"
                                "  S (string, 2 characters): \"HI\"\n"
                                "  P (program, 2 bytes): can't be read: a number at byte 0 is cut off by the end\n");
  // Losing the last byte breaks the checksum, which makes the whole file bad: now the status is 1.
  Bytes cut = StringFile();
  cut.pop_back();
  std::string bad = Put("bad.85s", cut);
  EXPECT_EQ(Run({"show", bad}), 1);
  EXPECT_NE(out_.str().find(bad + ": bad, "), std::string::npos);
}

// The grey level of pixel (x, y) of a PNG file, read back through libpng.
struct PngFile {
  int width = 0, height = 0;
  std::vector<std::uint8_t> grey;
  // Rows lie one after another from the top, one byte per pixel. The range isn't checked, so x and
  // y must lie inside the picture.
  std::uint8_t at(int x, int y) const { return grey[std::size_t(y * width + x)]; }
};

// Gives nothing when the file is missing or isn't a readable PNG.
std::optional<PngFile> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  // Must come after the begin call, which fills in the file's own format, and before
  // PNG_IMAGE_SIZE, which works the buffer size out from it.
  image.format = PNG_FORMAT_GRAY;
  PngFile file{int(image.width), int(image.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  // A row stride of 0 means rows without padding, which is what PngFile::at counts on.
  if (!png_image_finish_read(&image, nullptr, file.grey.data(), 0, nullptr)) return std::nullopt;
  return file;
}

TEST_F(Contents, PicturesBecomePngsScaledLikeTheLcdExport) {
  // Dark pixels in two opposite corners show a picture that is shifted, mirrored or cut short.
  std::string single = Put("one.85i", FileWithSection(Entry(0x11, "PIC1", PictureData(0x80, 0x01))));
  EXPECT_EQ(Run({"picture", single, (root_ / "one.png").string()}), 0) << err_.str();
  std::optional<PngFile> png = ReadPng(root_ / "one.png");
  ASSERT_TRUE(png);
  // 128x63 inside a one-pixel border, each pixel 4x4.
  EXPECT_EQ(png->width, 130 * 4);
  // The border moves pixel (x, y) to (x + 1, y + 1) before scaling, so its block starts at ((x +
  // 1) * 4, (y + 1) * 4): (127, 62) starts at (512, 252).
  EXPECT_EQ(png->height, 65 * 4);
  EXPECT_EQ(png->at(0, 0), 252);           // border
  EXPECT_EQ(png->at(4, 4), 0);             // pixel (0, 0), dark
  EXPECT_EQ(png->at(7, 7), 0);
  EXPECT_EQ(png->at(8, 4), 168);           // pixel (1, 0), light
  EXPECT_EQ(png->at(128 * 4, 63 * 4), 0);  // pixel (127, 62)
  EXPECT_EQ(png->at(129 * 4, 64 * 4), 252);

  // A group: one numbered PNG per picture; other variables are passed over.
  std::string group = Put("g.85g", FileWithSection(Concat({Entry(0x11, "P1", PictureData(0x80, 0)), Entry(0x00, "A", One),
                                                           Entry(0x11, "P2", PictureData(0x40, 0))})));
  // The numbers count pictures, not entries: P2 is the third entry but goes to pics-2.png.
  EXPECT_EQ(Run({"picture", group, (root_ / "pics.png").string()}), 0) << err_.str();
  EXPECT_EQ(ReadPng(root_ / "pics-1.png")->at(4, 4), 0);
  // 0x40 is the second bit from the left, so here pixel (0, 0) is light and (1, 0) dark, the
  // reverse of P1.
  EXPECT_EQ(ReadPng(root_ / "pics-2.png")->at(4, 4), 168);
  EXPECT_EQ(ReadPng(root_ / "pics-2.png")->at(8, 4), 0);

  // Nothing is written over an existing file without --force, nor for a file without pictures.
  EXPECT_EQ(Run({"picture", single, (root_ / "pics-1.png").string()}), 3);
  EXPECT_NE(err_.str().find("exists (--force overwrites it)"), std::string::npos);
  EXPECT_EQ(Run({"picture", "--force", single, (root_ / "pics-1.png").string()}), 0);
  std::string real = Put("a.85n", FileWithSection(Entry(0x00, "A", One)));
  EXPECT_EQ(Run({"picture", real, (root_ / "none.png").string()}), 1);
  EXPECT_EQ(err_.str(), real + ": holds no picture\nnothing written\n");
  EXPECT_FALSE(fs::exists(root_ / "none.png"));
}

TEST_F(Contents, ProgramTextBecomesTheCalculatorsBytesAndShowGivesItBack) {
  SKIP_WITHOUT_CORPUS();
  // Written with -> for the store arrow, which show prints as →; both spellings have to give the
  // same bytes.
  std::string text = PutText("rnd.txt",
                             "0->A\n0->B\n0->C\n0->D\n0->S\n0->xMin\n100->xMax\n-35->yMin\n35->yMax\n25->xScl\n"
                             "5->yScl\nClLCD\nFnOff\nClDrw\nWhile ((getKy!=22) and (C<=500))\nIf ((int(rand*2))==1)\n"
                             "Then\nA+1->A\nElse\nB+1->B\nEnd\nC+1->C\nS+(A-B)->S\nPtOn(C/5,A-B)\nPtOn(C/5,S/C)\n"
                             "End\nOutpt(2,1,A\nOutpt(3,1,B\nOutpt(4,1,S/C\n");
  std::string output = (root_ / "RND.85p").string();
  // Without --name the program is named after the output file, RND.
  ASSERT_EQ(Run({"program", text, "-o", output}), 0) << err_.str();
  EXPECT_EQ(out_.str(), output + ": program \"RND\" written\n");

  // The same entry as the real RND file, byte for byte.
  VarFileCheck ours = ReadVarFile(*ReadWholeFile(output));
  // Only the entries are compared, not the text and other bytes the two files carry around them.
  VarFileCheck real = ReadVarFile(*ReadWholeFile((Corpus / "ti85/ascii85x_RND.85p").string()));
  ASSERT_TRUE(ours.ok() && real.ok());
  EXPECT_EQ(ours.file.entries[0].header, real.file.entries[0].header);
  EXPECT_EQ(ours.file.entries[0].parts, real.file.entries[0].parts);

  // What show prints under the program's name tokenizes to the same program.
  ASSERT_EQ(Run({"show", output}), 0);
  // Skips the colon and the line end but keeps the four spaces of indentation, so the tokenizer
  // also has to accept indented lines and the → that show prints.
  std::string shown = out_.str().substr(out_.str().find(":\n    ") + 2);
  std::string again = PutText("again.txt", shown);
  // The name has to be given, since the output file's name would supply another and the whole
  // files are compared next.
  ASSERT_EQ(Run({"program", "--name", "RND", again, "-o", (root_ / "again.85p").string()}), 0) << err_.str();
  EXPECT_EQ(*ReadWholeFile((root_ / "again.85p").string()), *ReadWholeFile(output));
}

TEST_F(Contents, ProgramRefusesWhatItCantTokenizeAndWritesNothing) {
  std::string text = PutText("bad.txt", "1->A\nA+#\n");
  std::string output = (root_ / "BAD.85p").string();
  EXPECT_EQ(Run({"program", text, "-o", output}), 1);
  // Lines and columns count from 1: # is the third character of the second line.
  EXPECT_EQ(err_.str(), text + ": line 2, column 3: can't read \"#\"\nnothing written\n");
  EXPECT_FALSE(fs::exists(output));

  std::string good = PutText("good.txt", "Disp 1\n");
  // The name comes from the output file and starts with a digit. This is refused before writing,
  // so the next run with --name finds the path free without --force.
  EXPECT_EQ(Run({"program", good, "-o", (root_ / "9LIVES.85p").string()}), 1);
  EXPECT_EQ(err_.str(), good + ": \"9LIVES\" can't be a TI-85 name (1 to 8 letters and digits, a letter first)\n"
                               "nothing written\n");
  EXPECT_EQ(Run({"program", good, "-o", (root_ / "9LIVES.85p").string(), "--name", "LIVES"}), 0);
  EXPECT_EQ(Run({"program", good}), 2);
  // The same command that succeeded above now meets its own output, and a file in the way gives
  // status 3, not 1.
  EXPECT_EQ(Run({"program", good, "-o", (root_ / "9LIVES.85p").string(), "--name", "LIVES"}), 3);
  EXPECT_NE(err_.str().find("exists (--force overwrites it)"), std::string::npos);
  EXPECT_EQ(Run({"program", (root_ / "missing.txt").string(), "-o", (root_ / "M.85p").string()}), 3);
}

TEST_F(Contents, HelpListsTheAsciiSpellings) {
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_NE(out_.str().find("ti85-files program [--force] TEXT -o OUT.85p [--name NAME]"), std::string::npos);
  EXPECT_NE(out_.str().find("  ->          →\n"), std::string::npos);
  EXPECT_NE(out_.str().find("  <=          ≤\n"), std::string::npos);
}

}  // namespace
