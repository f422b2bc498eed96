// Real files made by other tools and people.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "ti85_vars/var_file.h"

namespace {

namespace fs = std::filesystem;

TEST(Corpus, EveryTi85FilePassesAndWritesBackByteForByte) {
  SKIP_WITHOUT_CORPUS();
  std::vector<fs::path> files = CorpusFiles("ti85");
  ASSERT_GE(files.size(), 40u);  // the corpus only grows
  int backups = 0;
  int entries = 0;
  for (const fs::path& path : files) {
    std::optional<Bytes> bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes) << path;
    VarFileCheck check = ReadVarFile(*bytes);
    ASSERT_TRUE(check.ok()) << path << check.tail;
    backups += check.file.backup;
    entries += static_cast<int>(check.file.entries.size());
    if (!check.file.backup) {
      for (const VarFileEntry& entry : check.file.entries) EXPECT_TRUE(HeaderName(entry.header)) << path;
    }

    // Our writer gives the same file, but for the comment it writes as spaces.
    std::optional<Bytes> written = EncodeVarFile(check.file, nullptr);
    ASSERT_TRUE(written) << path;
    Bytes expected = *bytes;
    std::fill(expected.begin() + 11, expected.begin() + 53, 0x20);
    EXPECT_EQ(*written, expected) << path;
  }
  EXPECT_EQ(backups, 1);
  // Single variables and a backup, one entry each, and one group of two.
  EXPECT_EQ(entries, static_cast<int>(files.size()) + 1);
}

TEST(Corpus, GroupAndBackupEntries) {
  SKIP_WITHOUT_CORPUS();
  fs::path corpus = CorpusDir() / "ti85";
  VarFileCheck group = ReadVarFile(*ReadWholeFile(corpus / "tilibs_GROUP.85G"));
  ASSERT_TRUE(group.ok());
  ASSERT_EQ(group.file.entries.size(), 2u);
  EXPECT_EQ(HeaderName(group.file.entries[0].header), "A");
  EXPECT_EQ(HeaderName(group.file.entries[1].header), "B");
  EXPECT_EQ(group.file.entries[0].parts[0].size(), 10u);

  // A TI-85 backup despite its .86b name.
  std::optional<Bytes> bytes = ReadWholeFile(corpus / "tilibs_backup.86b");
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(IsBackupFile(*bytes));
  VarFileCheck backup = ReadVarFile(*bytes);
  ASSERT_TRUE(backup.ok());
  ASSERT_TRUE(backup.file.backup);
  EXPECT_EQ(backup.file.entries[0].header.size(), 9u);
  EXPECT_EQ(backup.file.entries[0].parts[0].size(), 2225u);
  EXPECT_EQ(backup.file.entries[0].parts[1].size(), 6579u);
  EXPECT_EQ(backup.file.entries[0].parts[2].size(), 218u);
}

TEST(Corpus, EveryOtherFileIsRejectedForItsReason) {
  SKIP_WITHOUT_CORPUS();
  const std::map<std::string, VarFileProblem> expected = {
      {"tilibs_backup.82b", VarFileProblem::NotTi85},   {"tilibs_group.86g", VarFileProblem::NotTi85},
      {"tilibs_math.82p", VarFileProblem::NotTi85},     {"tilibs_prgm.86p", VarFileProblem::NotTi85},
      {"tilibs_variant2.86p", VarFileProblem::NotTi85}, {"tilibs_variant3.86p", VarFileProblem::NotTi85},
      {"tilibs_variant4.86s", VarFileProblem::NotTi85}, {"vroom_slvl_BLANK.85S", VarFileProblem::NotTi85},
  };
  std::vector<fs::path> files = CorpusFiles("other");
  ASSERT_EQ(files.size(), expected.size());
  for (const fs::path& path : files) {
    VarFileCheck check = ReadVarFile(*ReadWholeFile(path));
    EXPECT_EQ(check.problem, expected.at(path.filename().string())) << path;
  }
}

TEST(Corpus, TheBadChecksumBehindAnotherSignatureIsFound) {
  SKIP_WITHOUT_CORPUS();
  // The TI-86 group has a wrong sum; with its signature made TI-85 the
  // checksum check is what rejects it.
  std::optional<Bytes> bytes = ReadWholeFile(CorpusFile("other/tilibs_group.86g"));
  ASSERT_TRUE(bytes);
  (*bytes)[5] = '5';
  EXPECT_EQ(ReadVarFile(*bytes).problem, VarFileProblem::BadChecksum);
}

}  // namespace
