// The fixture of the ti85-files tests: a fresh folder per test, the
// commands run as functions with their output kept, files put in place.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "ti85_vars/var_file.h"
#include "tools/ti85_files/ti85_files.h"

namespace fixtures {

namespace fs = std::filesystem;

inline const fs::path Corpus = CorpusDir();

class Ti85Files : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("tessaro-ti85-files-" + std::to_string(::getpid()));
    // A run that was killed may have left a folder under a process id now used again.
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  int Run(std::vector<std::string> args) {
    // Emptied first, so a test sees the output of its last command only.
    out_.str("");
    err_.str("");
    return RunTi85Files(args, out_, err_);
  }

  std::string Put(const std::string& name, const Bytes& bytes) {
    std::string path = (root_ / name).string();
    // EXPECT, not ASSERT, because ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }

  std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir)) names.push_back(item.path().filename().string());
    // A directory is read in no fixed order. Sorting is by byte: capitals, then _, then small
    // letters.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
  std::ostringstream out_, err_;
};

}  // namespace fixtures
