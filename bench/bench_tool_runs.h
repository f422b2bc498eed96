// What the benchmarks that run the real tools share: a scratch folder, a
// stopwatch, the median of a few runs and the 32 KiB variable they move.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "transfer/var_file.h"

using BenchClock = std::chrono::steady_clock;

inline double Since(BenchClock::time_point start) {
  return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// The middle value; -1 when there is none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Folder {
  std::filesystem::path dir;
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::exit(1);
    dir = pattern;
  }
  ~Folder() { std::filesystem::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }
};

// The tools run without the developer's settings file (TESSARO_CONFIG set
// to nothing): its byte pause or start slot would change the figures.
inline const bool WithoutSettingsFile = ::setenv("TESSARO_CONFIG", "", 1) == 0;

// A string of 32 KiB of data: its 2-byte length and 32766 characters.
inline Bytes BigString() {
  VarFileEntry entry;
  entry.header = {0x00, 0x80, 0x0C, 0x03, 'B', 'I', 'G'};
  Bytes data = {0xFE, 0x7F};
  for (int i = 0; i < 32766; ++i) data.push_back(std::uint8_t('A' + i % 26));
  entry.parts = {data};
  return *EncodeVarFile({false, {entry}}, nullptr);
}
