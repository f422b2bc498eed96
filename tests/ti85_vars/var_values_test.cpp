// Reals, complex numbers, lists, vectors, matrices, strings, pictures and a
// backup's variables, read from their bytes.
#include "ti85_vars/var_values.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "tests/ti85_vars/real_fixtures.h"
#include "ti85_vars/ti85_real.h"
#include "ti85_vars/var_file.h"

namespace {

using namespace fixtures;

// Digits are packed two to a byte with the first in the high half, so 10h is the digit 1 followed
// by 0. The exponent word FC00h is the power 0.
const Data One = Real(0x00, 0xFC00, {0x10});
const Data Two = Real(0x00, 0xFC00, {0x20});
const Data Three = Real(0x00, 0xFC00, {0x30});
const Data Four = Real(0x00, 0xFC00, {0x40});

// The power of ten is the exponent word less FC00h, and the first digit stands before the decimal
// point.
TEST(Reals, ShownAsTheCalculatorShowsThem) {
  struct Case {
    Data bytes;
    const char* shown;
  };
  // Powers from -3 to 11 are written out and those beyond use ᴇ: FBFDh is -3 and gives .00125,
  // FBFCh is -4 and gives 1.25ᴇ⁻4. Twelve digits are shown, so of ...9012 49 the last two are
  // dropped, while twelve nines and 50 round up to 10.
  const Case cases[] = {
      {Real(0x00, 0xFC01, {0x10}), "10"},
      {Real(0x00, 0xFC00, {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98}), "3.14159265359"},
      {Real(0x80, 0xFC00, {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98}), "⁻3.14159265359"},
      {Real(0x00, 0xFFE7, {0x99, 0x90}), "9.99ᴇ999"},
      {Real(0x00, 0xFBDD, {0x25}), "2.5ᴇ⁻35"},
      {One, "1"},
      {Real(0x00, 0xFBFF, {0x50}), ".5"},
      {Real(0x00, 0xFBFD, {0x12, 0x50}), ".00125"},
      {Real(0x00, 0xFBFC, {0x12, 0x50}), "1.25ᴇ⁻4"},
      {Real(0x00, 0xFC0B, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99}), "999999999999"},
      {Real(0x00, 0xFC0C, {0x10}), "1ᴇ12"},
      // Rounded half up at the 12th digit, carrying into the exponent.
      {Real(0x00, 0xFC00, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x50}), "10"},
      {Real(0x00, 0xFC00, {0x99, 0x99, 0x99, 0x99, 0x99, 0x95}), "9.99999999995"},
      {Real(0x00, 0xFC00, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x49}), "1.23456789012"},
      {Real(0x00, 0xFFE7, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}), "9.99999999999ᴇ999"},
      {Real(0x00, 0x1234, {}), "0"},  // any exponent: all digits zero
      {Real(0xFF, 0, {}), "undefined"},
      {Real(0x00, 0xFC00, {0x1A}), "?"},  // a nibble that is no decimal digit
      {Real(0x00, 0xFFFF, {0x15}), "1.5ᴇ1023"},  // beyond the calculator's powers, shown as stored
  };
  // The dereference relies on DecodeReal giving a value for all of these, also for the undefined
  // one and the one with a bad digit; FormatReal is what names those.
  for (const Case& c : cases) EXPECT_EQ(FormatReal(*DecodeReal(c.bytes)), c.shown) << testing::PrintToString(c.bytes);
}

TEST(Reals, ParsedAndEncodedToTheirBytes) {
  struct Case {
    const char* text;
    Data bytes;
  };
  // Leading zeros don't count as digits: 0.05 is stored as 5 with the power -2, which is FC00h - 2
  // = FBFEh.
  const Case cases[] = {
      {"10", Real(0x00, 0xFC01, {0x10})},
      // 15 digits rounded half up to 14.
      {"3.14159265358979", Real(0x00, 0xFC00, {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98})},
      {"9.99E999", Real(0x00, 0xFFE7, {0x99, 0x90})},
      {"⁻2.5ᴇ⁻35", Real(0x80, 0xFBDD, {0x25})},
      {"0.05", Real(0x00, 0xFBFE, {0x50})},
      {"0", Real(0x00, 0xFC00, {})},
      {"99999999999999.5", Real(0x00, 0xFC0E, {0x10})},
  };
  for (const Case& c : cases) {
    std::optional<Ti85Real> real = ParseReal(c.text);
    ASSERT_TRUE(real) << c.text;
    // EncodeReal returns a fixed array, copied into a Data so that it can be compared with the
    // expected bytes.
    std::array<std::uint8_t, 10> bytes = EncodeReal(*real);
    EXPECT_EQ(Data(bytes.begin(), bytes.end()), c.bytes) << c.text;
  }
  // The whole text has to be a number, so trailing characters are refused. 1E1000 is well formed
  // and fails on its range only.
  for (const char* bad : {"", "-", "1.2.3", "1E", "E5", "1E1000", "12a"}) EXPECT_FALSE(ParseReal(bad)) << bad;
}

TEST(Reals, EveryFourteenDigitValueComesBackByteForByte) {
  // The seed is fixed, so each run goes through the same values and a failure can be repeated.
  std::mt19937 random(85);
  for (int i = 0; i < 20000; ++i) {
    Data bytes(10);
    bytes[0] = random() % 2 ? 0x80 : 0x00;
    // random() % 1999 is 0 to 1998, so the power runs from -999 to 999 and the word from F819h to
    // FFE7h.
    std::uint16_t word = std::uint16_t(0xFC00 + int(random() % 1999) - 999);
    bytes[1] = std::uint8_t(word & 0xFF);
    bytes[2] = std::uint8_t(word >> 8);
    // Two decimal digits in each of seven bytes make the 14 digits; each half stays within 0 to 9.
    for (int d = 0; d < 7; ++d) bytes[3 + d] = std::uint8_t((random() % 10) << 4 | random() % 10);
    // 07h becomes 17h. A leading zero would be dropped when the text is parsed, giving shifted
    // digits and another exponent. The same step keeps out zero, which would lose its sign and
    // power.
    if (bytes[3] < 0x10) bytes[3] |= 0x10;  // a stored value's first digit is never 0
    Ti85Real real = *DecodeReal(bytes);
    std::array<std::uint8_t, 10> direct = EncodeReal(real);
    EXPECT_EQ(Data(direct.begin(), direct.end()), bytes);
    // The text has to carry all 14 digits. At the usual 12, the last two would be rounded away and
    // the bytes could not come back.
    std::string text = FormatReal(real, RealDigits);
    std::optional<Ti85Real> parsed = ParseReal(text);
    ASSERT_TRUE(parsed) << text;
    std::array<std::uint8_t, 10> again = EncodeReal(*parsed);
    ASSERT_EQ(Data(again.begin(), again.end()), bytes) << text;
  }
}

TEST(Values, WorkedVectors) {
  struct Case {
    std::uint8_t type;
    Data data;
    const char* kind;
    std::vector<std::string> lines;
  };
  // FBFFh is the power -1, so the digit 5 is .5, and the flag 80h makes it negative.
  const Data MinusHalf = Real(0x80, 0xFBFF, {0x50});
  const Data Ten = Real(0x00, 0xFC01, {0x10});
  // The bytes give a matrix's columns before its rows, but the kind names rows first: 03 02 is
  // "2x3". In the padded matrix, 1 gets a blank to match the width of 10, while the last column
  // gets none before the bracket. Complex parts carry the flag 01h, so a negative one has 81h.
  // Lengths at the front of strings, equations and programs don't count their own two bytes.
  const Case cases[] = {
      {0x00, One, "real", {"1"}},
      {0x01, Join({Real(0x01, 0xFC00, {0x10}), Real(0x01, 0xFC00, {0x20})}), "complex", {"(1,2)"}},
      {0x01, Join({Real(0x81, 0xFC00, {0x15}), Real(0x01, 0xFBFF, {0x25})}), "complex", {"(⁻1.5,.25)"}},
      {0x06, Join({{0x02, 0x02}, One, Two, Three, Four}), "real matrix, 2x2", {"[[1 2]", " [3 4]]"}},
      // Columns line up, each element padded to the widest of its column.
      {0x06, Join({{0x02, 0x02}, Ten, MinusHalf, One, Two}), "real matrix, 2x2", {"[[10 ⁻.5]", " [1  2]]"}},
      // Columns first: 3 columns, 2 rows.
      {0x06, Join({{0x03, 0x02}, One, Two, Three, Four, One, Two}), "real matrix, 2x3", {"[[1 2 3]", " [4 1 2]]"}},
      {0x04, Join({{0x03, 0x00}, One, Two, Three}), "real list, 3 elements", {"{1 2 3}"}},
      {0x05, Join({{0x01, 0x00}, Real(0x01, 0xFC00, {0x10}), Real(0x01, 0xFC00, {0x20})}), "complex list, 1 element",
       {"{(1,2)}"}},
      {0x02, Join({{0x01, 0x03}, One, Two, Three}), "real vector, 3 elements", {"[1 2 3]"}},
      {0x0C, {0x05, 0x00, 'H', 'E', 'L', 'L', 'O'}, "string, 5 characters", {"\"HELLO\""}},
      {0x0C, {0x03, 0x00, 0xC1, 0x1C, 0x12}, "string, 3 characters", {"\"θ→²\""}},
      {0x0A, {0x04, 0x00, 0x32, 0x01, 0x78, 0x4A}, "equation", {"x²"}},
      {0x12, {0x10, 0x00, 0xE9, 0x2D, 0x48, 0x49, 0x00, 0x6F, 0x44, 0x31, 0x00, 0x60, 0x44, 0x32, 0x00, 0x0B, 0x33, 0x41},
       "program, 16 bytes", {"Disp \"HI\"", "1+2→A"}},
      {0x12, {0x05, 0x00, 0x00, 'A', 0xD6, 'B', '?'}, "program, 5 bytes, plain text", {"A", "B?"}},
      {0x12, {0x02, 0x00, 0x41, 0xFF}, "program, 2 bytes, locked", {"rand"}},
  };
  // Both the problem and the lines are compared, so a value that is read only in part can't pass.
  for (const Case& c : cases) {
    ValueText value = DescribeValue(c.type, c.data);
    EXPECT_EQ(value.problem, "") << c.kind;
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.lines, c.lines) << c.kind;
  }
}

TEST(Values, SettingsAndGraphDatabasesAsNamedValues) {
  // The length 51h = 81 counts what follows it: one byte, six reals of 10 bytes and 20 zero bytes.
  Data window = Join({{0x51, 0x00, 0x00}, One, Two, Three, Four, One, Two, Data(20, 0)});
  ValueText func = DescribeValue(0x17, window);
  ASSERT_EQ(func.problem, "");
  // The six reals are named in the order they are stored, and the 20 zero bytes at the end add no
  // line.
  EXPECT_EQ(func.lines, (std::vector<std::string>{"xMin = 1", "xMax = 2", "xScl = 3", "yMin = 4", "yMax = 1", "yScl = 2"}));

  // Mode, six reals, two functions: y1 = x (selected) and y2 = 2.
  Data gdb = Join({{0x00, 0x00, 0x04}, One, Two, Three, Four, One, Two,
                   {0x02, 0x81, 0x03, 0x00, 0x32, 0x01, 0x78, 0x02, 0x03, 0x00, 0x44, 0x32, 0x00}});
  // The length byte is filled in once the data is complete: 76 bytes less 2 are 74. The high byte
  // can stay 0 because the total is below 256.
  gdb[0] = std::uint8_t(gdb.size() - 2);
  ValueText database = DescribeValue(0x0D, gdb);
  ASSERT_EQ(database.problem, "");
  EXPECT_EQ(database.lines.front(), "mode: DrawLine SeqG GridOn RectGC CoordOn AxesOn LabelOff");
  // The function numbered 81h is y1 with its high bit set, which is shown as selected; the plain
  // 02h is y2.
  EXPECT_EQ(database.lines[database.lines.size() - 2], "y1 = x (selected)");
  EXPECT_EQ(database.lines.back(), "y2 = 2");
}

TEST(Values, MalformedLayoutsGiveAReason) {
  struct Case {
    std::uint8_t type;
    Data data;
    const char* problem;
  };
  // The sizes named include the 2 count bytes: a list of 5 reals takes 2 + 5 * 10 = 52, a complex
  // 2x2 matrix 2 + 4 * 20 = 82. Positions in token data start at 0 after the 2-byte length, so in
  // {02 00 41 00} the unknown token is at byte 1.
  const Case cases[] = {
      {0x04, Join({{0x05, 0x00}, One, Two, Three}), "the list says 5 elements, which take 52 bytes, but its data holds 32"},
      {0x04, {0x01}, "the data is too short for an element count"},
      {0x02, Join({{0x01, 0x02}, One}), "the vector says 2 elements, which take 22 bytes, but its data holds 12"},
      {0x02, Join({{0x02, 0x01}, One}), "a vector's first byte is 1, this one's is 02h"},
      {0x07, Join({{0x02, 0x02}, One, Two}), "the matrix says 4 elements, which take 82 bytes, but its data holds 22"},
      {0x00, Data(One.begin(), One.begin() + 9), "a real takes 10 bytes, this one 9"},
      {0x0C, {0x09, 0x00, 'A'}, "its length says 9 bytes, but 1 follow"},
      {0x12, {0x03, 0x00, 0x2D, 0x48, 0x49}, "a string at byte 0 is cut off by the end"},
      {0x12, {0x02, 0x00, 0x35, 0x41}, "a name at byte 0 is cut off by the end"},
      {0x12, {0x02, 0x00, 0x41, 0x00}, "unknown token 00h at byte 1"},
      {0x0A, {0x02, 0x00, 0x3D, 0x40}, "unknown token 3Dh 40h at byte 0"},
      {0x11, {0xF0, 0x03, 0x00}, "a picture is a length of 1008 and 1008 bytes; this one has 3 bytes and says 1008"},
      {0x0B, {0x00}, "the layout of this type is not known (1 byte)"},
      {0x2A, {}, "no TI-85 variable has this type"},
  };
  for (const Case& c : cases) {
    ValueText value = DescribeValue(c.type, c.data);
    EXPECT_EQ(value.problem, c.problem) << int(c.type);
    // A value with a problem shows no lines, not even for the elements that could be read.
    EXPECT_TRUE(value.lines.empty());
  }
}

// What holds no number where one belongs is named as the calculator names
// the element.
TEST(Values, ElementsThatAreNoNumber) {
  // The flag byte FFh alone makes a real undefined, whatever its exponent and digits are.
  const Data Undefined = Real(0xFF, 0, {});
  const Data HexDigit = Real(0x00, 0xFC00, {0x1A});
  // FFFFh - FC00h = 1023. FormatReal shows such a number as stored, but NumberProblem refuses it.
  const Data TooLarge = Real(0x00, 0xFFFF, {0x15});
  struct Case {
    std::uint8_t type;
    Data data;
    const char* problem;
  };
  // Elements are counted from 1 and matrices run row by row, so the third element of a 2x2 matrix
  // is X(2,1). The power is judged after leading zeros: digits 01 with the power -999 are really
  // 1E-1000 and out of range. An empty list is a valid value, while a vector or matrix without
  // elements is not. An empty expected text means no problem, which also holds for a string, since
  // it has no numbers to check.
  const Case cases[] = {
      {0x00, Undefined, "X is undefined"},
      {0x08, TooLarge, "X has the exponent 1023, beyond -999 to 999"},
      {0x00, Real(0x00, 0xF819, {0x01}), "X has the exponent -1000, beyond -999 to 999"},  // 0.1E-999
      {0x04, Join({{0x03, 0x00}, One, Two, HexDigit}), "X(3) has a digit above 9"},
      {0x02, Join({{0x01, 0x02}, TooLarge, One}), "X(1) has the exponent 1023, beyond -999 to 999"},
      {0x06, Join({{0x02, 0x02}, One, Two, Undefined, Four}), "X(2,1) is undefined"},
      {0x01, Join({One, Undefined}), "the imaginary part of X is undefined"},
      {0x05, Join({{0x01, 0x00}, HexDigit, One}), "the real part of X(1) has a digit above 9"},
      {0x06, {0x00, 0x05}, "X is a matrix of 5 rows and no columns"},
      {0x07, {0x01, 0x00}, "X is a matrix of no rows and 1 column"},
      {0x02, {0x01, 0x00}, "X is a vector of no elements"},
      {0x04, Join({{0x05, 0x00}, One}), "the list says 5 elements, which take 52 bytes, but its data holds 12"},
      // Numbers, and what is no number variable.
      {0x04, {0x00, 0x00}, ""},
      {0x00, Real(0x00, 0x1234, {}), ""},
      {0x06, Join({{0x01, 0x02}, One, Real(0x80, 0xFFE7, {0x99})}), ""},
      {0x0C, {0x01, 0x00, 0xFF}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberProblem(c.type, c.data, "X"), c.problem) << testing::PrintToString(c.data);
}

TEST(Values, PictureBitsAndItsSummary) {
  // 63 rows of 128 pixels at 8 to a byte are 63 * 16 = 1008 bytes, behind the length 1008 = 03F0h,
  // low byte first.
  Data picture(2 + 1008, 0);
  picture[0] = 0xF0;
  picture[1] = 0x03;
  // The high bit of a byte is its leftmost pixel, so 80h in the first byte is the top left corner
  // and 01h in the last one the bottom right.
  picture[2] = 0x80;           // pixel (0, 0)
  picture.back() = 0x01;       // pixel (127, 62)
  std::optional<PictureBits> bits = PictureOf(0x11, picture, nullptr);
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->height, 63);
  // The rows come without the 2-byte length, so rows[0] is the picture's first byte.
  EXPECT_EQ(bits->rows.size(), 1008u);
  EXPECT_EQ(bits->rows[0], 0x80);
  ValueText value = DescribeValue(0x11, picture);
  EXPECT_EQ(value.kind, "picture, 128x63");
  EXPECT_EQ(value.lines, std::vector<std::string>{"2 dark pixels"});
}

TEST(Values, BackupListsTheVariablesOfItsTable) {
  SKIP_WITHOUT_CORPUS();
  std::optional<Data> file = ReadWholeFile(CorpusFile("ti85/tilibs_backup.86b"));
  ASSERT_TRUE(file);
  VarFileCheck check = ReadVarFile(*file);
  // Both conditions are needed before the parts are indexed: only a backup's entry has three of
  // them.
  ASSERT_TRUE(check.ok() && check.file.backup);
  const VarFileEntry& entry = check.file.entries[0];
  BackupText backup = DescribeBackup(entry.header, entry.parts[0], entry.parts[1], entry.parts[2]);
  ASSERT_EQ(backup.problem, "");
  // The address 8BF7h comes from the header; the sizes are those of the three parts.
  EXPECT_EQ(backup.summary,
            "system area 2225 bytes, user memory 6579 bytes at 8BF7h, variable table 218 bytes, 29 variables");
  ASSERT_EQ(backup.variables.size(), 29u);
  EXPECT_EQ(backup.variables[0].name, "xStat");
  EXPECT_EQ(backup.variables[0].size, 2u);
  EXPECT_EQ(backup.variables[2].name, "Ans");
  EXPECT_EQ(backup.variables[2].size, 10u);
  // y1 is stored with a flag bit: an equation selected for graphing.
  EXPECT_EQ(backup.variables[11].name, "y1");
  // The flag bit has to be taken off before the code is given, or the type would not be that of an
  // equation.
  EXPECT_EQ(backup.variables[11].typeCode, 0x0A);
  for (const BackupVariable& variable : backup.variables) EXPECT_TRUE(variable.size) << variable.name;

  // A table cut inside an entry.
  Data table(entry.parts[2].begin() + 1, entry.parts[2].end());
  // Without its first byte, every field of the table is read one place too early, and the table is
  // also a byte shorter than the header says. The reader has to give a reason rather than a list
  // of wrong names.
  EXPECT_NE(DescribeBackup(entry.header, entry.parts[0], entry.parts[1], table).problem, "");
}

}  // namespace

namespace {

// Whatever the bytes, every type gives a value or a reason, and nothing
// reads outside the data (the sanitizer build checks that part).
TEST(Values, RandomBytesNeverCrashTheReader) {
  // A fixed seed makes the 4000 rounds the same on each run, so a failing round can be found
  // again.
  std::mt19937 random(1985);
  for (int round = 0; round < 4000; ++round) {
    // The types are 00h to 1Fh and the data 0 to 63 bytes, so empty data and data shorter than a
    // count or length come up as well.
    std::uint8_t type = std::uint8_t(random() % 0x20);
    Data data(random() % 64);
    for (std::uint8_t& byte : data) byte = std::uint8_t(random());
    // Often a length or count that fits, so that the readers get past it.
    if (data.size() >= 2 && random() % 2) {
      // At most 63 - 2 = 61, so the low byte holds the whole length and the high byte is 0.
      data[0] = std::uint8_t(data.size() - 2);
      data[1] = 0;
    }
    ValueText value = DescribeValue(type, data);
    // Exactly one of the two must be empty: a value has lines and no problem, or a problem and no
    // lines.
    EXPECT_NE(value.problem.empty(), value.lines.empty()) << int(type);
    ValueDataSize(type, data);
    // The results are dropped, as only a crash or a read outside the data matters here. The same
    // bytes serve as the header and all three parts, so sizes in the header seldom fit the parts.
    DescribeBackup(data, data, data, data);
  }
}

}  // namespace
