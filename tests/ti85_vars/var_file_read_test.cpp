// Reading and checking a variable file held in memory.
#include <gtest/gtest.h>

#include "tests/ti85_vars/var_file_fixtures.h"
#include "ti85_vars/var_file.h"

namespace {

using namespace fixtures;

// The default string file is 73 bytes: 11 lead bytes, 42 comment bytes, the section length 16 at
// offset 53, the section from offset 55 and the 2-byte sum. The section is an 8-byte header and 4
// data bytes, each behind its own 2-byte length, which the reader strips before it fills the
// entry.
TEST(ReadVarFile, TakesTheEntriesOfAGoodFile) {
  VarFileCheck check = ReadVarFile(StringFile("STR1", "AB"));
  // Fatal on failure, because the checks below index entries[0].
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_EQ(check.file.entries.size(), 1u);
  EXPECT_FALSE(check.file.backup);
  // The size is 4 for a two-letter text: a string's data starts with its own 2-byte length, and
  // that inner length stays in the part.
  EXPECT_EQ(check.file.entries[0].header, VarHeader(4, 0x0C, "STR1"));
  EXPECT_EQ(check.file.entries[0].parts, std::vector<Bytes>{StringData("AB")});
  EXPECT_EQ(HeaderName(check.file.entries[0].header), "STR1");
}

TEST(ReadVarFile, AnyWrongSignatureByteIsNotTheFormat) {
  for (std::size_t i = 0; i < 8; ++i) {
    Bytes file = StringFile();
    // Flipping bit 0 changes a byte whatever its value, so each signature position is tested
    // alone; '*' goes from 2Ah to 2Bh.
    file[i] ^= 0x01;
    VarFileCheck check = ReadVarFile(file);
    EXPECT_EQ(check.problem, VarFileProblem::NotTi85) << "byte " << i;
    EXPECT_EQ(VarFileMessage("x.85s", check), "File: x.85s isn't in TI85 format!\n");
  }
}

TEST(ReadVarFile, ChecksumOffByOneEitherWayIsBad) {
  for (int delta : {+1, -1}) {
    Bytes file = StringFile();
    // The sum is stored low byte first, so its low byte is the last but one. Here the sum is 1CFh,
    // and CFh moves to D0h or CEh without wrapping, which keeps the error at exactly one.
    std::uint8_t& low = file[file.size() - 2];
    low = static_cast<std::uint8_t>(low + delta);
    VarFileCheck check = ReadVarFile(file);
    EXPECT_EQ(check.problem, VarFileProblem::BadChecksum);
    EXPECT_EQ(VarFileMessage("x.85s", check), "File: x.85s has a bad checksum!\n");
  }
}

TEST(ReadVarFile, IgnoresTailMarkCommentAndBytesAfterTheChecksum) {
  Bytes file = StringFile();
  // Offsets 8 to 10 follow the signature; the fixture fills them with 1A 0C 00, so two of the
  // three bytes differ here.
  file[8] = 0x1A;
  file[9] = 0x0A;
  file[10] = 0x7F;
  // The NUL is added as a char because a literal holding it would be cut there on conversion. The
  // text comes to 23 + 1 + 6 = 30 characters, so the copy stays inside the 42-byte comment and
  // clear of the length at offset 53.
  const std::string comment = std::string("File received elsewhere") + '\0' + "\x0f\x12junk";
  std::copy(comment.begin(), comment.end(), file.begin() + 11);
  // With four more bytes at the end, the sum is no longer in the last two. It has to be found from
  // the section length, at 55 + 16 = 71.
  file.insert(file.end(), {0xDE, 0xAD, 0xBE, 0xEF});
  VarFileCheck check = ReadVarFile(file);
  ASSERT_TRUE(check.ok()) << check.tail;
  EXPECT_EQ(check.file.entries[0].parts[0], StringData("AB"));
}

TEST(ReadVarFile, ChecksumWrapsAtSixteenBits) {
  const Bytes ones(300, 0xFF);
  // 300 * 255 = 76500, and 76500 - 65536 = 10964 = 2AD4h.
  EXPECT_EQ(ByteSum(ones), 0x2AD4);
  // The sum of the section passes; the section itself is not a list of entries.
  Bytes file = FileWithSection(ones);
  EXPECT_EQ(file[file.size() - 2], 0xD4);
  EXPECT_EQ(file[file.size() - 1], 0x2A);
  // The first header length reads as FFFFh = 65535 with only 298 bytes left. Malformed, not
  // BadChecksum, shows that the wrapped sum was accepted.
  EXPECT_EQ(ReadVarFile(file).problem, VarFileProblem::Malformed);
}

TEST(ReadVarFile, KeepsTheHeaderLengthAsStored) {
  // A padded header: h = 12 while the name holds 1 byte.
  Bytes header = VarHeader(10, 0x00, "A");
  // VarHeader gives 2 + 1 + 1 + 1 = 5 bytes for a one-letter name; seven blanks bring it to 12,
  // and Counted stores that 12 as the header length.
  header.insert(header.end(), 7, ' ');
  Bytes file = FileWithSection(Concat({Counted(header), Counted(Bytes(10, 0x00))}));
  VarFileCheck check = ReadVarFile(file);
  ASSERT_TRUE(check.ok()) << check.tail;
  EXPECT_EQ(check.file.entries[0].header.size(), 12u);
  // The name ends by its own length byte, not by the end of the header, so the padding doesn't
  // become part of it.
  EXPECT_EQ(HeaderName(check.file.entries[0].header), "A");
}

TEST(ReadVarFile, BackupIsToldByTheFirstTypeCodeOnly) {
  Bytes backup = FileWithSection(Concat(
      {Counted(BackupHeader(3, 2, 1)), Counted({1, 2, 3}), Counted({4, 5}), Counted({6})}));
  // Both header forms start with a 16-bit size, so the type code is the header's third byte in
  // either. In the file the first one is at 55 + 2 + 2 = 59.
  EXPECT_TRUE(IsBackupFile(backup));
  VarFileCheck check = ReadVarFile(backup);
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_TRUE(check.file.backup);
  ASSERT_EQ(check.file.entries.size(), 1u);
  // The outer parentheses are needed: the preprocessor splits macro arguments at commas inside
  // braces.
  EXPECT_EQ(check.file.entries[0].parts, (std::vector<Bytes>{{1, 2, 3}, {4, 5}, {6}}));

  // 0x2F shares the name but is an ordinary variable; 0x1D in a later entry
  // is an ordinary variable too.
  Bytes group = FileWithSection(Concat({Counted(VarHeader(1, 0x2F, "M")), Counted({9}),
                                        Counted(VarHeader(1, 0x1D, "N")), Counted({8})}));
  // The first type code here is 2Fh; the 1Dh belongs to the second header, where it doesn't switch
  // the reader to the three-part layout.
  EXPECT_FALSE(IsBackupFile(group));
  check = ReadVarFile(group);
  ASSERT_TRUE(check.ok()) << check.tail;
  EXPECT_FALSE(check.file.backup);
  EXPECT_EQ(check.file.entries.size(), 2u);
}

TEST(ReadVarFile, MalformedFilesAreRejectedWithAReason) {
  const Bytes header = VarHeader(2, 0x0C, "S");
  Bytes shortFile = StringFile();
  // The signature survives the cut, so the problem is Malformed and not NotTi85. A file with an
  // empty section already takes 11 + 42 + 2 + 2 = 57 bytes.
  shortFile.resize(50);
  Bytes longSection = StringFile();
  // Offset 53 is the low byte of the section length. It goes from 16 to 17, and 55 + 17 + 2 = 74
  // is past the 73 bytes there are.
  longSection[53] += 1;  // one byte more than the file holds

  // The tail is what follows the file name in the full message, newline included.
  struct Case {
    const char* what;
    Bytes file;
    VarFileProblem problem;
    const char* tail;
  };
  // FileWithSection computes a correct sum for each broken section, so these rows fail on
  // structure and not on the checksum. For example, {20, 0, 1, 2} announces a 20-byte header with
  // 2 bytes left, and {2, 0, 0x0C, 5, 'A'} announces a 5-letter name with 1 letter left.
  const Case cases[] = {
      {"empty file", {}, VarFileProblem::NotTi85, " isn't in TI85 format!\n"},
      {"half a signature", {'*', '*', 'T', 'I'}, VarFileProblem::NotTi85, " isn't in TI85 format!\n"},
      {"shorter than 57 bytes", shortFile, VarFileProblem::Malformed, " is cut short!\n"},
      {"section runs past the file", longSection, VarFileProblem::Malformed,
       " is shorter than its data section!\n"},
      {"empty data section", FileWithSection({}), VarFileProblem::Malformed, " holds no variables!\n"},
      {"header length past the section", FileWithSection({20, 0, 1, 2}), VarFileProblem::Malformed,
       " has an entry that runs past its data section!\n"},
      {"one byte of a length field", FileWithSection({7}), VarFileProblem::Malformed,
       " has an entry that runs past its data section!\n"},
      {"data length missing", FileWithSection(Counted(header)), VarFileProblem::Malformed,
       " has an entry that runs past its data section!\n"},
      {"data length past the section", FileWithSection(Concat({Counted(header), Bytes{9, 0, 1}})),
       VarFileProblem::Malformed, " has an entry that runs past its data section!\n"},
      {"second entry cut", FileWithSection(Concat({Counted(header), Counted({1, 2}), Bytes{4}})),
       VarFileProblem::Malformed, " has an entry that runs past its data section!\n"},
      {"header without a name length", FileWithSection(Concat({Counted({2, 0, 0x0C}), Counted({1, 2})})),
       VarFileProblem::Malformed, " has a variable header too short for its type and name!\n"},
      {"header shorter than its name", FileWithSection(Concat({Counted({2, 0, 0x0C, 5, 'A'}), Counted({1, 2})})),
       VarFileProblem::Malformed, " has a variable header too short for its type and name!\n"},
      {"empty header", FileWithSection(Concat({Counted({}), Counted({1, 2})})), VarFileProblem::Malformed,
       " has a variable header too short for its type and name!\n"},
      // A calculator makes room by the header's size.
      {"header gives less than the entry holds",
       FileWithSection(Concat({Counted(VarHeader(10, 0x00, "A")), Counted(Bytes(30, 0))})), VarFileProblem::Malformed,
       " has a variable, real 'A', whose header gives 10 bytes of data but whose entry holds 30!\n"},
      {"second entry's header gives more",
       FileWithSection(Concat({Counted(header), Counted({1, 2}), Counted(VarHeader(3, 0x0C, "T")), Counted({1, 2})})),
       VarFileProblem::Malformed,
       " has a variable, string 'T', whose header gives 3 bytes of data but whose entry holds 2!\n"},
      {"backup with two parts", FileWithSection(Concat({Counted(BackupHeader(1, 1, 1)), Counted({1}), Counted({2})})),
       VarFileProblem::Malformed, " has an entry that runs past its data section!\n"},
      {"bytes after a backup",
       FileWithSection(Concat({Counted(BackupHeader(1, 1, 1)), Counted({1}), Counted({2}), Counted({3}), Bytes{0}})),
       VarFileProblem::Malformed, " has bytes after its memory backup!\n"},
  };
  for (const Case& c : cases) {
    VarFileCheck check = ReadVarFile(c.file);
    EXPECT_EQ(check.problem, c.problem) << c.what;
    EXPECT_EQ(VarFileMessage("bad.85s", check), std::string("File: bad.85s") + c.tail) << c.what;
    // A refused file hands back no entries, not even the good ones before the fault, as in the row
    // whose second entry is cut.
    EXPECT_TRUE(check.file.entries.empty()) << c.what;
  }
}

TEST(ReadVarFile, EveryTruncationOfAGroupIsRejected) {
  // Run under the address sanitizer, this shows that no cut makes the reader
  // look past the buffer.
  const Bytes file = FileWithSection(Concat({Counted(VarHeader(2, 0x0C, "S1")), Counted({1, 2}),
                                             Counted(VarHeader(1, 0x12, "P")), Counted({3})}));
  // The whole file has to pass first, or the refusals below would prove nothing about the cuts.
  ASSERT_TRUE(ReadVarFile(file).ok());
  // The section takes 8 + 4 + 7 + 3 = 22 bytes and the file 79, so cuts of 0 to 78 bytes are
  // tried. The cut at 55 + 12 = 67 ends exactly after the first entry and still fails, because the
  // stored length says 22.
  for (std::size_t size = 0; size < file.size(); ++size) {
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_FALSE(ReadVarFile(cut).ok()) << "size " << size;
  }
}

TEST(HeaderFields, ReadNothingPastAShortHeader) {
  // A header holds its size at bytes 0 and 1, the type at 2, the name length at 3 and the name
  // from 4. Each accessor needs only the bytes up to its own field, so a 3-byte header has a type
  // but no name.
  EXPECT_EQ(HeaderDataSize(Bytes{1}), std::nullopt);
  EXPECT_EQ(HeaderTypeCode(Bytes{1, 0}), std::nullopt);
  EXPECT_EQ(HeaderTypeCode(Bytes{1, 0, 0x12}), 0x12);
  EXPECT_EQ(HeaderName(Bytes{1, 0, 0x12}), std::nullopt);
  // The length byte promises 3 letters and 2 follow: no name at all, rather than a shortened one.
  EXPECT_EQ(HeaderName(Bytes{1, 0, 0x12, 3, 'A', 'B'}), std::nullopt);
  // A stored length of 0 is a valid empty name, distinct from nullopt.
  EXPECT_EQ(HeaderName(Bytes{1, 0, 0x12, 0}), "");
  EXPECT_EQ(HeaderDataSize(Bytes{0x34, 0x12, 0}), 0x1234);
}

// Every message names a variable in the calculator's characters, never in
// raw bytes (which are no UTF-8); a code without a character, or the line
// break, shows as its number.
TEST(HeaderFields, TheLabelShowsTheNameInTheCalculatorsCharacters) {
  // The label is the type's word and the quoted name. A backup header has part sizes where a name
  // would be, so its label is the word alone; read as a variable, its byte 3 would claim a
  // one-letter name.
  const std::pair<Bytes, std::string> cases[] = {
      {{10, 0, 0x00, 2, 'A', 0xC1}, "real 'A\u03B8'"},
      {{10, 0, 0x00, 2, 'A', 0xBB}, "real 'A\u03B1'"},
      {{10, 0, 0x04, 2, 'L', 0x81}, "list 'L\u2081'"},
      {{10, 0, 0x0C, 3, 'S', 0xD6, 0xE5}, "string 'S\\xD6\\xE5'"},
      {{10, 0, 0x17, 0}, "range ''"},
      {{9, 0, 0x1D, 1, 2, 3, 4, 5, 6}, "memory backup"},
  };
  for (const auto& [header, label] : cases) EXPECT_EQ(HeaderLabel(header), label);
}

}  // namespace
