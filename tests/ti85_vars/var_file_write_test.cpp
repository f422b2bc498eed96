// Writing variable files, from entries and from a receive list.
#include <gtest/gtest.h>

#include "tests/ti85_vars/var_file_fixtures.h"
#include "ti85_vars/var_file.h"
#include "transfer/receive_list.h"

namespace {

using namespace fixtures;

std::unique_ptr<LinkPacket> Packet(std::uint8_t command, Bytes data) {
  auto packet = std::make_unique<LinkPacket>();
  packet->machineId = 0x85;
  packet->commandId = command;
  packet->length = static_cast<std::uint16_t>(data.size());
  packet->data = std::move(data);
  return packet;
}

// Builds a receive list from {header, data} pairs, ending with an end of
// transmission, as the receive command leaves it.
std::unique_ptr<ReceiveNode> List(std::vector<std::pair<Bytes, Bytes>> variables) {
  auto first = std::make_unique<ReceiveNode>();
  ReceiveNode* node = first.get();
  for (auto& [header, data] : variables) {
    node->header = Packet(0x06, header);
    node->data = Packet(0x15, data);
    node->next = std::make_unique<ReceiveNode>();
    node = node->next.get();
  }
  node->header = Packet(0x92, {});
  return first;
}

std::unique_ptr<ReceiveNode> BackupList(const Bytes& header, const std::vector<Bytes>& parts) {
  auto first = std::make_unique<ReceiveNode>();
  ReceiveNode* node = first.get();
  node->header = Packet(0x06, header);
  for (const Bytes& part : parts) {
    if (!node->header) node->header = std::make_unique<LinkPacket>();
    node->data = Packet(0x15, part);
    node->next = std::make_unique<ReceiveNode>();
    node = node->next.get();
  }
  node->header = std::make_unique<LinkPacket>();
  node->header->commandId = 0x92;
  return first;
}

TEST(EncodeVarFile, WritesTheFixedLayout) {
  const Bytes header = VarHeader(10, 0x00, "A");
  const Bytes data = {0x00, 0x00, 0xFC, 0x10, 0, 0, 0, 0, 0, 0};
  VarFile file{false, {{header, {data}}}};
  std::optional<Bytes> bytes = EncodeVarFile(file, nullptr);
  ASSERT_TRUE(bytes);

  Bytes expected = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
  expected.insert(expected.end(), 42, 0x20);
  const Bytes section = {0x05, 0x00, 0x0A, 0x00, 0x00, 0x01, 'A', 0x0A, 0x00,
                         0x00, 0x00, 0xFC, 0x10, 0, 0, 0, 0, 0, 0};
  Le16(expected, section.size());
  expected.insert(expected.end(), section.begin(), section.end());
  Le16(expected, 0x05 + 0x0A + 0x01 + 'A' + 0x0A + 0xFC + 0x10);
  EXPECT_EQ(*bytes, expected);
}

TEST(EncodeVarFile, EveryWrittenFileReadsBackTheSame) {
  Bytes padded = VarHeader(1, 0x00, "X");
  padded.insert(padded.end(), 7, 0x00);  // h = 12, taken as given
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
    EXPECT_EQ(IsBackupFile(*bytes), file.backup);
    VarFileCheck check = ReadVarFile(*bytes);
    ASSERT_TRUE(check.ok()) << check.tail;
    EXPECT_EQ(check.file.backup, file.backup);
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
    std::size_t d = sectionLength - 12;
    return VarFile{false, {{VarHeader(static_cast<std::uint16_t>(d), 0x0C, "BIG1"), {Bytes(d, 0x01)}}}};
  };
  std::string why;
  std::optional<Bytes> largest = EncodeVarFile(fileOfSection(65535), &why);
  ASSERT_TRUE(largest) << why;
  EXPECT_EQ(largest->size(), 57u + 65535);
  EXPECT_TRUE(ReadVarFile(*largest).ok());

  EXPECT_FALSE(EncodeVarFile(fileOfSection(65536), &why));
  EXPECT_EQ(why, "The transfer holds 65536 bytes, more than the 65535 bytes one file can hold.");

  // Two variables that fit one by one but not together: the case a wrapped
  // 16-bit length would have written as a corrupt file.
  VarFile two{false, {fileOfSection(40000).entries[0], fileOfSection(40000).entries[0]}};
  EXPECT_FALSE(EncodeVarFile(two, &why));
  EXPECT_EQ(why, "The transfer holds 80000 bytes, more than the 65535 bytes one file can hold.");
}

TEST(EncodeVarFile, RefusesWhatTheReaderWouldReject) {
  const Bytes part = {1};
  struct Case {
    const char* what;
    VarFile file;
    const char* why;
  };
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
    std::string why;
    EXPECT_FALSE(EncodeVarFile(c.file, &why)) << c.what;
    EXPECT_EQ(why, c.why) << c.what;
  }
}

TEST(EncodeReceiveList, OneEntryPerVariableInTheOrderReceived) {
  auto list = List({{VarHeader(4, 0x0C, "S"), StringData("xy")},
                    {VarHeader(1, 0x12, "P"), {0x5A}},
                    {VarHeader(10, 0x00, "R"), Bytes(10, 0)}});
  std::optional<Bytes> bytes = EncodeReceiveList(*list, nullptr);
  ASSERT_TRUE(bytes);
  VarFileCheck check = ReadVarFile(*bytes);
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_EQ(check.file.entries.size(), 3u);
  EXPECT_EQ(HeaderName(check.file.entries[0].header), "S");
  EXPECT_EQ(HeaderName(check.file.entries[1].header), "P");
  EXPECT_EQ(check.file.entries[1].parts[0], Bytes{0x5A});
  EXPECT_EQ(HeaderName(check.file.entries[2].header), "R");
  EXPECT_EQ(ReceiveListSaveMask(*list), "*.85g");
}

TEST(EncodeReceiveList, SaveMaskAndEntriesByContent) {
  auto one = List({{VarHeader(4, 0x0C, "S"), StringData("xy")}});
  EXPECT_EQ(ReceiveListSaveMask(*one), "*.85s");
  std::optional<Bytes> bytes = EncodeReceiveList(*one, nullptr);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(ReadVarFile(*bytes).file.entries.size(), 1u);

  auto two = List({{VarHeader(1, 0x2B, "W"), {1}}, {VarHeader(1, 0x31, "D"), {2}}});
  EXPECT_EQ(ReceiveListSaveMask(*two), "*.85g");
  bytes = EncodeReceiveList(*two, nullptr);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(ReadVarFile(*bytes).file.entries.size(), 2u);

  auto backup = BackupList(BackupHeader(2, 1, 3), {{1, 2}, {3}, {4, 5, 6}});
  EXPECT_EQ(ReceiveListSaveMask(*backup), "*.85b");
  bytes = EncodeReceiveList(*backup, nullptr);
  ASSERT_TRUE(bytes);
  VarFileCheck check = ReadVarFile(*bytes);
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_TRUE(check.file.backup);
  EXPECT_EQ(check.file.entries[0].header, BackupHeader(2, 1, 3));
  EXPECT_EQ(check.file.entries[0].parts, (std::vector<Bytes>{{1, 2}, {3}, {4, 5, 6}}));
}

// A calculator makes room by the header's size: data of another length
// would make a file that no reader takes back.
TEST(EncodeReceiveList, RefusesDataOfAnotherSizeThanItsHeaderGives) {
  std::string why;
  auto list = List({{VarHeader(5, 0x0C, "S"), {1, 2, 3}}});
  EXPECT_FALSE(EncodeReceiveList(*list, &why));
  EXPECT_EQ(why,
            "A calculator can't store the variable string 'S', whose header gives 5 bytes of data but whose entry "
            "holds 3.");
}

TEST(EncodeReceiveList, RefusesListsThatMakeNoFile) {
  std::string why;
  auto tooBig = List({{VarHeader(40000, 0x0C, "A"), Bytes(40000, 1)}, {VarHeader(40000, 0x0C, "B"), Bytes(40000, 1)}});
  EXPECT_FALSE(EncodeReceiveList(*tooBig, &why));
  EXPECT_EQ(why, "The transfer holds 80018 bytes, more than the 65535 bytes one file can hold.");

  auto shortFirst = List({{{1, 0}, {1}}});
  EXPECT_FALSE(EncodeReceiveList(*shortFirst, &why));
  EXPECT_EQ(why, "The transfer holds no variable header.");

  auto backupAfterVariable = List({{VarHeader(1, 0x00, "A"), {1}}, {BackupHeader(1, 1, 1), {2}}});
  EXPECT_FALSE(EncodeReceiveList(*backupAfterVariable, &why));
  EXPECT_EQ(why, "A memory backup can't be saved in one file with other variables.");

  auto missingPart = BackupList(BackupHeader(1, 1, 1), {{1}, {2}});
  EXPECT_FALSE(EncodeReceiveList(*missingPart, &why));
  EXPECT_EQ(why, "The memory backup is missing a part.");
}

TEST(ReceiveNode, FreesALongListWithoutDeepRecursion) {
  auto first = std::make_unique<ReceiveNode>();
  ReceiveNode* node = first.get();
  for (int i = 0; i < 200000; ++i) {
    node->next = std::make_unique<ReceiveNode>();
    node = node->next.get();
  }
  first.reset();
}

}  // namespace
