// A folder of the test's own for build/ti85-link and build/virtual-ti85.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

// A folder of the test's own, removed afterwards.
struct TestFolder {
  fs::path dir;
  explicit TestFolder(const std::string& tag = "") {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::path(::testing::TempDir()) /
          ("ti85-link-" + std::to_string(getpid()) + "-" + test->test_suite_name() + "-" + test->name() + tag);
    fs::remove_all(dir);
    fs::create_directories(dir / "work");
  }
  ~TestFolder() { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
  fs::path work() const { return dir / "work"; }
  // The names of the files in the tool's working folder, sorted.
  std::vector<std::string> workFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

