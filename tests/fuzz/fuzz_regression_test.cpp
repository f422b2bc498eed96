// Every seed of the fuzz targets, and every input that once broke one, run
// through the same entry functions in the normal suite (and so under the
// sanitizers in the sanitizer build). An input that breaks a property
// aborts the test binary; ctest then names the test and the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> InputsOf(const char* target, const char* kind) {
  std::vector<fs::path> files;
  fs::path folder = fs::path(TESSARO_SOURCE_DIR) / "tests/fuzz" / kind / target;
  if (fs::is_directory(folder))
    for (const auto& item : fs::directory_iterator(folder)) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  return files;
}

struct FuzzInputs : ::testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzInputs, SeedsAndRegressionsHold) {
  const FuzzTarget& target = GetParam();
  std::vector<fs::path> seeds = InputsOf(target.name, "seeds");
  EXPECT_FALSE(seeds.empty()) << "no seeds for " << target.name;
  std::vector<fs::path> inputs = InputsOf(target.name, "regressions");
  inputs.insert(inputs.begin(), seeds.begin(), seeds.end());
  for (const fs::path& file : inputs) {
    SCOPED_TRACE(file.string());
    std::optional<std::vector<std::uint8_t>> bytes = ReadWholeFile(file.string());
    ASSERT_TRUE(bytes);
    std::fprintf(stderr, "input %s\n", file.c_str());  // named before a crash
    target.run(*bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzInputs, ::testing::ValuesIn(FuzzTargets),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
