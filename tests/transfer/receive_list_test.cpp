// The file a receive list saves as, and the list itself.
#include <gtest/gtest.h>

#include "tests/ti85_vars/var_file_fixtures.h"
#include "ti85_vars/var_file.h"
#include "transfer/receive_list.h"

namespace {

using namespace fixtures;

// Takes its data by value so that it can move it into the packet. The length is derived from the
// data, so a packet built here never disagrees with itself; data over 65535 bytes would wrap in
// the 16-bit field.
std::unique_ptr<LinkPacket> Packet(std::uint8_t command, Bytes data) {
  auto packet = std::make_unique<LinkPacket>();
  packet->machineId = 0x85;
  packet->commandId = command;
  // Read the size before the move on the next line, which may leave data empty.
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
    // A new node follows each variable, so the list ends in a node that holds only the closing
    // packet. With no variables, that is the first node.
    node->next = std::make_unique<ReceiveNode>();
    node = node->next.get();
  }
  node->header = Packet(0x92, {});
  return first;
}

// Builds a backup as a receive list: one node per part, the backup header on the first, then a
// node for the end of transmission. It needs at least one part, or the closing packet would
// replace the backup header.
std::unique_ptr<ReceiveNode> BackupList(const Bytes& header, const std::vector<Bytes>& parts) {
  auto first = std::make_unique<ReceiveNode>();
  ReceiveNode* node = first.get();
  node->header = Packet(0x06, header);
  for (const Bytes& part : parts) {
    // Later parts have no header of their own and get a default packet, so the header pointer is
    // set in every node.
    if (!node->header) node->header = std::make_unique<LinkPacket>();
    node->data = Packet(0x15, part);
    node->next = std::make_unique<ReceiveNode>();
    node = node->next.get();
  }
  node->header = std::make_unique<LinkPacket>();
  node->header->commandId = 0x92;
  return first;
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

  // Two variables make a group whatever their types; one alone takes its type's letter.
  auto two = List({{VarHeader(1, 0x2B, "W"), {1}}, {VarHeader(1, 0x31, "D"), {2}}});
  EXPECT_EQ(ReceiveListSaveMask(*two), "*.85g");
  bytes = EncodeReceiveList(*two, nullptr);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(ReadVarFile(*bytes).file.entries.size(), 2u);

  // The parts differ in length, 2, 1 and 3 bytes, so a swapped or merged part would show.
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
  // The packet's own length is 3, as is its data; only the size inside the variable header says 5.
  auto list = List({{VarHeader(5, 0x0C, "S"), {1, 2, 3}}});
  EXPECT_FALSE(EncodeReceiveList(*list, &why));
  EXPECT_EQ(why,
            "A calculator can't store the variable string 'S', whose header gives 5 bytes of data but whose entry "
            "holds 3.");
}

// Each refusal replaces the text in why, since the whole string is compared after every call.
TEST(EncodeReceiveList, RefusesListsThatMakeNoFile) {
  std::string why;
  // Each entry takes 9 bytes besides its data: 2 * (40000 + 9) = 80018.
  auto tooBig = List({{VarHeader(40000, 0x0C, "A"), Bytes(40000, 1)}, {VarHeader(40000, 0x0C, "B"), Bytes(40000, 1)}});
  EXPECT_FALSE(EncodeReceiveList(*tooBig, &why));
  EXPECT_EQ(why, "The transfer holds 80018 bytes, more than the 65535 bytes one file can hold.");

  // This header has a size but no type code or name.
  auto shortFirst = List({{{1, 0}, {1}}});
  EXPECT_FALSE(EncodeReceiveList(*shortFirst, &why));
  EXPECT_EQ(why, "The transfer holds no variable header.");

  // Both headers travel under command 06, so only the header's own bytes mark the second as a
  // backup.
  auto backupAfterVariable = List({{VarHeader(1, 0x00, "A"), {1}}, {BackupHeader(1, 1, 1), {2}}});
  EXPECT_FALSE(EncodeReceiveList(*backupAfterVariable, &why));
  EXPECT_EQ(why, "A memory backup can't be saved in one file with other variables.");

  // The list closes after two of the three parts.
  auto missingPart = BackupList(BackupHeader(1, 1, 1), {{1}, {2}});
  EXPECT_FALSE(EncodeReceiveList(*missingPart, &why));
  EXPECT_EQ(why, "The memory backup is missing a part.");
}

// Nodes own their successors, so plain nested destruction would use stack for each of the 200000
// nodes and could overflow it. The test passes by not crashing.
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
