// Our files against an independent reader and writer: Debian's libtifiles.
// Linked into this test only.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

// Its headers use C's `restrict`, which C++ spells `__restrict`.
#define restrict __restrict
#include <tilp2/tifiles.h>
#undef restrict

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "tests/ti85_vars/var_file_fixtures.h"
#include "ti85_vars/var_backup.h"
#include "ti85_vars/var_file.h"
#include "ti85_vars/var_make.h"
#include "ti85_vars/var_types.h"

namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Both directions go through a real file on disk: one side writes it, the other opens it by path,
// and the result is compared field by field with the Variable it came from.
class PeerFiles : public ::testing::Test {
 protected:
  // The suite of the derived fixture below inherits this, so it runs once for each of the two
  // suites before their first test.
  static void SetUpTestSuite() { tifiles_library_init(); }

  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Within one process TearDown empties it between tests, so names such as g.85g can be used
    // again.
    dir_ = fs::temp_directory_path() / ("tessaro-peer-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The peer decides by the file name's extension, so each file gets its kind's.
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// What both sides must agree on, in neither library's own form. EntryOf turns it into our entry
// and PeerEntry into the peer's.
struct Variable {
  std::uint8_t type;
  std::string name;
  Bytes data;
};

// Two tests pair these by position with a names array of four paths, so a variable added here
// needs a name with the right extension at the same index in both arrays.
const std::vector<Variable> Singles = {
    {0x00, "A", {0x00, 0x00, 0xFC, 0x10, 0, 0, 0, 0, 0, 0}},
    {0x0C, "Str1", StringData("Hello")},
    {0x12, "PROGRAM8", {0x03, 0x00, 0x00, 0x41, 0xD6}},
    {0x04, "L1", {0x01, 0x00, 0x00, 0x00, 0xFC, 0x20, 0, 0, 0, 0, 0, 0}},
};

// The header's size is taken from the data, so the two cannot disagree. It has 16 bits: data of
// 65536 bytes would be announced as 0.
VarFileEntry EntryOf(const Variable& v) {
  return {VarHeader(static_cast<std::uint16_t>(v.data.size()), v.type, v.name), {v.data}};
}

// An ASSERT here leaves only this helper, and the calling test goes on to free its content. The
// null check has to come before the first use of the entry, and the size check spares a pointless
// comparison of the data.
void ExpectPeerEntry(const VarEntry* entry, const Variable& v) {
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->name, v.name.c_str());
  EXPECT_EQ(entry->type, v.type);
  ASSERT_EQ(entry->size, v.data.size());
  EXPECT_EQ(Bytes(entry->data, entry->data + entry->size), v.data);
}

TEST_F(PeerFiles, ThePeerReadsOurSingleVariables) {
  const char* const names[] = {"a.85n", "s.85s", "p.85p", "l.85l"};
  for (std::size_t i = 0; i < Singles.size(); ++i) {
    std::optional<Bytes> bytes = EncodeVarFile({false, {EntryOf(Singles[i])}}, nullptr);
    ASSERT_TRUE(bytes);
    std::string path = Path(names[i]);
    ASSERT_TRUE(WriteWholeFile(path, *bytes));

    FileContent* content = tifiles_content_create_regular(CALC_TI85);
    ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0) << names[i];
    EXPECT_EQ(content->checksum, content->stored_checksum);
    // Checked before entries[0] is read, which exists only if the peer found an entry.
    ASSERT_EQ(content->num_entries, 1u);
    ExpectPeerEntry(content->entries[0], Singles[i]);
    tifiles_content_delete_regular(content);
  }
}

TEST_F(PeerFiles, ThePeerReadsOurGroupOfThree) {
  // Neither the order of Singles nor sorted by name or type, so a reader or writer that rearranged
  // the entries would fail the comparisons below.
  VarFile group{false, {EntryOf(Singles[1]), EntryOf(Singles[2]), EntryOf(Singles[0])}};
  std::optional<Bytes> bytes = EncodeVarFile(group, nullptr);
  ASSERT_TRUE(bytes);
  std::string path = Path("g.85g");
  ASSERT_TRUE(WriteWholeFile(path, *bytes));

  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0);
  EXPECT_EQ(content->checksum, content->stored_checksum);
  ASSERT_EQ(content->num_entries, 3u);
  ExpectPeerEntry(content->entries[0], Singles[1]);
  ExpectPeerEntry(content->entries[1], Singles[2]);
  ExpectPeerEntry(content->entries[2], Singles[0]);
  tifiles_content_delete_regular(content);
}

TEST_F(PeerFiles, ThePeerReadsOurBackup) {
  // Each part has its own length and fill byte, so swapped parts or a boundary off by one byte
  // show up in the comparison. The lengths are repeated by hand in the BackupHeader call and must
  // match these.
  const Bytes part1(2225, 0x11), part2(6579, 0x22), part3(218, 0x33);
  VarFile backup{true, {{BackupHeader(2225, 6579, 218, 0x8BF7), {part1, part2, part3}}}};
  std::optional<Bytes> bytes = EncodeVarFile(backup, nullptr);
  ASSERT_TRUE(bytes);
  std::string path = Path("b.85b");
  ASSERT_TRUE(WriteWholeFile(path, *bytes));

  BackupContent* content = tifiles_content_create_backup(CALC_TI85);
  ASSERT_EQ(tifiles_file_read_backup(path.c_str(), content), 0);
  EXPECT_EQ(content->checksum, content->stored_checksum);
  EXPECT_EQ(content->type, 0x1D);
  EXPECT_EQ(content->mem_address, 0x8BF7);
  // The comparisons below read as many bytes as our parts have, not as many as the peer reports.
  // These must therefore be ASSERTs: with a shorter peer buffer the reads would run past its end.
  ASSERT_EQ(content->data_length1, part1.size());
  ASSERT_EQ(content->data_length2, part2.size());
  ASSERT_EQ(content->data_length3, part3.size());
  EXPECT_EQ(Bytes(content->data_part1, content->data_part1 + part1.size()), part1);
  EXPECT_EQ(Bytes(content->data_part2, content->data_part2 + part2.size()), part2);
  EXPECT_EQ(Bytes(content->data_part3, content->data_part3 + part3.size()), part3);
  tifiles_content_delete_backup(content);
}

// Builds an entry with the peer's own allocator. Once it is added to a content it belongs to that
// content, which frees it on deletion, so callers must not free it themselves.
VarEntry* PeerEntry(const Variable& v) {
  VarEntry* entry = tifiles_ve_create_alloc_data(static_cast<std::uint32_t>(v.data.size()));
  std::strncpy(entry->name, v.name.c_str(), sizeof entry->name - 1);
  entry->type = v.type;
  entry->size = static_cast<std::uint32_t>(v.data.size());
  std::memcpy(entry->data, v.data.data(), v.data.size());
  return entry;
}

// The name and type code are read from the header as optionals. One that cannot be read compares
// unequal to the expected value, so it fails the test without being dereferenced.
void ExpectOurEntry(const VarFileEntry& entry, const Variable& v) {
  EXPECT_EQ(HeaderName(entry.header), v.name);
  EXPECT_EQ(HeaderTypeCode(entry.header), v.type);
  EXPECT_EQ(HeaderDataSize(entry.header), v.data.size());
  ASSERT_EQ(entry.parts.size(), 1u);
  EXPECT_EQ(entry.parts[0], v.data);
}

TEST_F(PeerFiles, WeReadThePeersSingleAndGroupFiles) {
  const char* const names[] = {"a.85n", "s.85s", "p.85p", "l.85l"};
  for (std::size_t i = 0; i < Singles.size(); ++i) {
    FileContent* content = tifiles_content_create_regular(CALC_TI85);
    tifiles_content_add_entry(content, PeerEntry(Singles[i]));
    std::string path = Path(names[i]);
    ASSERT_EQ(tifiles_file_write_regular(path.c_str(), content, nullptr), 0);
    tifiles_content_delete_regular(content);

    VarFileCheck check = ReadVarFile(*ReadWholeFile(path));
    ASSERT_TRUE(check.ok()) << names[i] << check.tail;
    ASSERT_EQ(check.file.entries.size(), 1u);
    ExpectOurEntry(check.file.entries[0], Singles[i]);
  }

  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  // Here all four variables go into one group, in the order of Singles, and the loop at the end
  // expects them back in that order.
  for (const Variable& v : Singles) tifiles_content_add_entry(content, PeerEntry(v));
  std::string path = Path("g.85g");
  ASSERT_EQ(tifiles_file_write_regular(path.c_str(), content, nullptr), 0);
  tifiles_content_delete_regular(content);

  VarFileCheck check = ReadVarFile(*ReadWholeFile(path));
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_EQ(check.file.entries.size(), Singles.size());
  for (std::size_t i = 0; i < Singles.size(); ++i) ExpectOurEntry(check.file.entries[i], Singles[i]);
}

TEST_F(PeerFiles, WeReadThePeersBackup) {
  const Bytes part1(300, 0xA1), part2(1000, 0xB2), part3(17, 0xC3);
  BackupContent* content = tifiles_content_create_backup(CALC_TI85);
  // The finished header is compared whole with what BackupHeader builds. That function is given
  // the address but not the type, so both values set here have to agree with it.
  content->type = 0x1D;
  content->mem_address = 0x8BF7;
  // The peer frees the three buffers when the content is deleted, so they must come from its
  // allocator and not point into our vectors. The vectors stay intact for the comparison at the
  // end.
  auto fill = [](const Bytes& part, std::uint16_t& length, std::uint8_t*& data) {
    length = static_cast<std::uint16_t>(part.size());
    data = static_cast<std::uint8_t*>(tifiles_ve_alloc_data(part.size()));
    std::memcpy(data, part.data(), part.size());
  };
  fill(part1, content->data_length1, content->data_part1);
  fill(part2, content->data_length2, content->data_part2);
  fill(part3, content->data_length3, content->data_part3);
  std::string path = Path("b.85b");
  ASSERT_EQ(tifiles_file_write_backup(path.c_str(), content), 0);
  tifiles_content_delete_backup(content);

  std::optional<Bytes> bytes = ReadWholeFile(path);
  ASSERT_TRUE(bytes);
  // Asked of the raw bytes, apart from the backup flag that ReadVarFile sets below, so the two
  // ways of recognising a backup are both tested.
  EXPECT_TRUE(IsBackupFile(*bytes));
  VarFileCheck check = ReadVarFile(*bytes);
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_TRUE(check.file.backup);
  EXPECT_EQ(check.file.entries[0].header, BackupHeader(300, 1000, 17, 0x8BF7));
  EXPECT_EQ(check.file.entries[0].parts, (std::vector<Bytes>{part1, part2, part3}));
}

// What make and unbackup write, read by the peer: the same name, type and data.
class PeerReadsWhatWeMake : public PeerFiles {
 protected:
  // Takes the entry apart and encodes it again through SingleVariableFile, then compares the
  // peer's reading with the same name, type and data. The header must hold a readable name and
  // type code, and only the first part is used, so this suits single variables and not backups.
  void ExpectPeerReads(const VarFileEntry& entry) {
    std::string name = *HeaderName(entry.header);
    std::uint8_t type = *HeaderTypeCode(entry.header);
    std::string why;
    std::optional<Bytes> bytes = SingleVariableFile(name, type, entry.parts[0], &why);
    ASSERT_TRUE(bytes) << name << ": " << why;
    // The counter keeps paths apart when names repeat or differ only in case, and the letter gives
    // the extension that fits the type. The first value of the next test, V1, gets a path that
    // starts with 1V1.85 and ends in its type's letter.
    std::string path = Path((std::to_string(++written_) + name + ".85" + VarTypeMaskLetter(type)).c_str());
    ASSERT_TRUE(WriteWholeFile(path, *bytes));
    FileContent* content = tifiles_content_create_regular(CALC_TI85);
    ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0) << path;
    EXPECT_EQ(content->checksum, content->stored_checksum) << path;
    ASSERT_EQ(content->num_entries, 1u) << path;
    ExpectPeerEntry(content->entries[0], {type, name, entry.parts[0]});
    tifiles_content_delete_regular(content);
  }
  // Starts at 0 for each test, because each test gets a fresh fixture object.
  int written_ = 0;
};

TEST_F(PeerReadsWhatWeMake, EveryKindMakeWrites) {
  // The list, vector and matrix forms appear both with plain numbers and with pairs in
  // parentheses; {(1,2),3} mixes the two in one list.
  const char* const values[] = {"-1.5E-7", "(1,-2)", "{1,2.5,-3}", "{(1,2),3}", "[1,2,3]", "[(0,1)]",
                                "[[1,2,3][4,5,6]]", "[[(1,2)]]", "\"HELLO\""};
  int n = 0;
  for (const char* text : values) {
    MadeValue value = MakeValue(text);
    ASSERT_TRUE(value.ok()) << text;
    std::string name = "V" + std::to_string(++n);
    // The type code is the one MakeValue chose, not one listed here. The test shows that the peer
    // reads back the same code, not which code a given text should get.
    ExpectPeerReads({VarHeader(std::uint16_t(value.data.size()), value.typeCode, name), {value.data}});
  }
}

TEST_F(PeerReadsWhatWeMake, EveryVariableTakenOutOfTheCorpusBackup) {
  // Has to stay first: it returns from the test when the folder is absent, before the result of
  // reading the file is dereferenced.
  SKIP_WITHOUT_CORPUS();
  // ReadVarFile is given bytes and no name, so the .86b extension plays no part in how the file is
  // read.
  VarFileCheck backup = ReadVarFile(*ReadWholeFile(CorpusFile("ti85/tilibs_backup.86b")));
  ASSERT_TRUE(backup.ok());
  BackupItems items = TakeOutVariables(backup.file.entries[0]);
  for (const BackupItem& item : items.items) {
    // An item may come without an entry; it is passed over here and does not fail the test.
    if (item.entry) ExpectPeerReads(*item.entry);
  }
}

}  // namespace
