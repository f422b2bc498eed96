// What the benchmarks that run the real tools share: a scratch folder, a
// stopwatch and the median of a few runs.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
