// Writing variable files from their entries.
#include <gtest/gtest.h>

#include "tests/ti85_vars/var_file_fixtures.h"
#include "ti85_vars/var_file.h"

namespace {

using namespace fixtures;

// The section is 2 + 5 header bytes and 2 + 10 data bytes, 19 in all. The data is the real number
// 1: flag byte 0, exponent word FC00h low byte first, then the digits.
TEST(EncodeVarFile, WritesTheFixedLayout) {
  const Bytes header = VarHeader(10, 0x00, "A");
  const Bytes data = {0x00, 0x00, 0xFC, 0x10, 0, 0, 0, 0, 0, 0};
  VarFile file{false, {{header, {data}}}};
  // A null second argument means that the caller doesn't ask for the reason of a refusal.
  std::optional<Bytes> bytes = EncodeVarFile(file, nullptr);
  ASSERT_TRUE(bytes);

  // Spelled out without FileWithSection, so that a wrong layout in that helper can't hide the same
  // mistake in the encoder.
  Bytes expected = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
  expected.insert(expected.end(), 42, 0x20);
  const Bytes section = {0x05, 0x00, 0x0A, 0x00, 0x00, 0x01, 'A', 0x0A, 0x00,
                         0x00, 0x00, 0xFC, 0x10, 0, 0, 0, 0, 0, 0};
  Le16(expected, section.size());
  expected.insert(expected.end(), section.begin(), section.end());
  // Only the section's nonzero bytes are listed: 5 + 10 + 1 + 65 + 10 + 252 + 16 = 359 = 167h,
  // stored as 67 01.
  Le16(expected, 0x05 + 0x0A + 0x01 + 'A' + 0x0A + 0xFC + 0x10);
  EXPECT_EQ(*bytes, expected);
}

TEST(EncodeVarFile, EveryWrittenFileReadsBackTheSame) {
  // Five header bytes and seven zeros; the encoder has to store the length 12 and not work it out
  // again from the one-letter name.
  Bytes padded = VarHeader(1, 0x00, "X");
  padded.insert(padded.end(), 7, 0x00);  // h = 12, taken as given
  // Each header's size agrees with its data, because the reader refuses a mismatch. The variable
  // without data bytes still has one part, an empty one. The 300-byte backup part needs both bytes
  // of its length, 2C 01.
  const VarFile files[] = {
      {false, {{VarHeader(4, 0x0C, "STR1"), {StringData("AB")}}}},
      {false,
       {{VarHeader(2, 0x12, "PROG"), {{0x00, 0x00}}},
        {VarHeader(10, 0x00, "Abcdefgh"), {Bytes(10, 0x11)}},
        {VarHeader(3, 0x04, "L"), {{1, 0, 9}}}}},
      {false, {{VarHeader(1, 0x1B, ""), {{0x42}}}}},  // name length 0
      {false, {{padded, {{7}}}}},
      {false, {{VarHeader(0, 0x0C, "E"), {Bytes{}}}}},  // no data bytes at all
      {true, {{BackupHeader(4, 2, 300), {{1, 2, 3, 4}, {5, 6}, Bytes(300, 0xFF)}}}},
  };
  for (const VarFile& file : files) {
    std::optional<Bytes> bytes = EncodeVarFile(file, nullptr);
    ASSERT_TRUE(bytes);
    // The flag isn't stored on its own: it has to come back from the first type code alone.
    EXPECT_EQ(IsBackupFile(*bytes), file.backup);
    VarFileCheck check = ReadVarFile(*bytes);
    ASSERT_TRUE(check.ok()) << check.tail;
    EXPECT_EQ(check.file.backup, file.backup);
    // Fatal on a wrong count, since the loop below indexes both lists by the same i.
    ASSERT_EQ(check.file.entries.size(), file.entries.size());
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
      EXPECT_EQ(check.file.entries[i].header, file.entries[i].header);
      EXPECT_EQ(check.file.entries[i].parts, file.entries[i].parts);
    }
  }
}

TEST(EncodeVarFile, RefusesADataSectionPast65535Bytes) {
  // One entry: 2 + 8 header bytes + 2 + d data bytes.
  auto fileOfSection = [](std::size_t sectionLength) {
    // For 65536 this gives d = 65524, which still fits the header's 16-bit size. Only the section
    // length overflows, so that is the one thing being tested.
    std::size_t d = sectionLength - 12;
    return VarFile{false, {{VarHeader(static_cast<std::uint16_t>(d), 0x0C, "BIG1"), {Bytes(d, 0x01)}}}};
  };
  std::string why;
  std::optional<Bytes> largest = EncodeVarFile(fileOfSection(65535), &why);
  ASSERT_TRUE(largest) << why;
  // 57 bytes surround the section: 11 lead bytes, 42 of comment, 2 of length and 2 of sum.
  EXPECT_EQ(largest->size(), 57u + 65535);
  EXPECT_TRUE(ReadVarFile(*largest).ok());

  EXPECT_FALSE(EncodeVarFile(fileOfSection(65536), &why));
  // The reason carries the true total; cut to 16 bits, 65536 would be 0. The same string is passed
  // to several calls, so a refusal has to replace its text and not add to it.
  EXPECT_EQ(why, "The transfer holds 65536 bytes, more than the 65535 bytes one file can hold.");

  // Two variables that fit one by one but not together: the case a wrapped
  // 16-bit length would have written as a corrupt file.
  VarFile two{false, {fileOfSection(40000).entries[0], fileOfSection(40000).entries[0]}};
  // The limit applies to the sum over all entries: 2 * 40000 = 80000, which 16 bits would turn
  // into 14464.
  EXPECT_FALSE(EncodeVarFile(two, &why));
  EXPECT_EQ(why, "The transfer holds 80000 bytes, more than the 65535 bytes one file can hold.");
}

// Besides entries the reader refuses, this covers one it would take for something else: a plain
// variable of type 1Dh in first place.
TEST(EncodeVarFile, RefusesWhatTheReaderWouldReject) {
  const Bytes part = {1};
  struct Case {
    const char* what;
    VarFile file;
    const char* why;
  };
  // The backup flag, the first type code and the number of parts have to agree: three parts and
  // 1Dh for a backup, one part and another code for a first variable. Each row breaks one of these
  // rules, has a header too short for its fields, or gets the number of entries wrong.
  const Case cases[] = {
      {"no entries", {false, {}}, "There are no variables to save."},
      {"header without a name length", {false, {{{1, 0, 0x0C}, {part}}}},
       "A variable header is too short for its type and name."},
      {"header shorter than its name", {false, {{{1, 0, 0x0C, 4, 'A'}, {part}}}},
       "A variable header is too short for its type and name."},
      {"variable without data", {false, {{VarHeader(1, 0x0C, "A"), {}}}}, "A variable needs exactly one data part."},
      {"backup with two parts", {true, {{BackupHeader(1, 1, 1), {part, part}}}},
       "A memory backup needs exactly three parts."},
      {"variable of the backup type first", {false, {{VarHeader(1, 0x1D, "B"), {part}}}},
       "A variable of type 0x1D would read back as a memory backup."},
      {"backup header of another type", {true, {{VarHeader(1, 0x0C, "A"), {part, part, part}}}},
       "A memory backup's header has the type code 0x1D."},
      {"backup beside another entry",
       {true, {{BackupHeader(1, 1, 1), {part, part, part}}, {VarHeader(1, 0, "A"), {part}}}},
       "A memory backup is saved on its own."},
  };
  for (const Case& c : cases) {
    // A fresh string for each row, so a reason left from the row before can't pass for this one.
    std::string why;
    EXPECT_FALSE(EncodeVarFile(c.file, &why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

}  // namespace
