// The folder of real TI-85 files that some tests read. It is not part of the
// repository: TESSARO_CORPUS names it, or else it is corpus/ in the shared
// material beside the repository. Where it is absent those tests skip with a
// message that names the folder, so that a clone alone passes its suite.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::filesystem::path CorpusDir() {
  const char* set = std::getenv("TESSARO_CORPUS");
  if (set != nullptr && *set != '\0') return set;
  return std::filesystem::path(TESSARO_DEFAULT_CORPUS);
}

inline bool HaveCorpus() {
  std::error_code error;
  return std::filesystem::is_directory(CorpusDir(), error);
}

inline std::string NoCorpusMessage() {
  return "the corpus folder " + CorpusDir().string() +
         " is absent (set TESSARO_CORPUS to a copy of it to run this test)";
}

// A file of the corpus by its path inside it ("ti85/tilibs_AA.85N").
inline std::string CorpusFile(const std::string& relative) { return (CorpusDir() / relative).string(); }

// Every file of one corpus folder in name order; none where it is absent.
inline std::vector<std::filesystem::path> CorpusFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(CorpusDir() / folder, error), end; !error && it != end;
       it.increment(error))
    files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// The first line of a test that reads the corpus.
#define SKIP_WITHOUT_CORPUS()                                \
  do {                                                       \
    if (!HaveCorpus()) GTEST_SKIP() << NoCorpusMessage();    \
  } while (0)
