// What the benchmarks that run the real tools share: a scratch folder, a
// stopwatch, the median of a few runs, the marks a tool sets
// (TESSARO_PHASES), the load average and the big string they move.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ti85_vars/var_file.h"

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

// The monotonic clock's reading, as a tool's marks give it.
inline double MonotonicSeconds(BenchClock::time_point when) {
  return std::chrono::duration<double>(when.time_since_epoch()).count();
}

// The marks a run of a tool left (TESSARO_PHASES), in order: each name with
// its time.
inline std::vector<std::pair<std::string, double>> ReadPhases(const std::string& path) {
  std::vector<std::pair<std::string, double>> marks;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    std::istringstream fields(line);
    double seconds = 0;
    std::string name;
    if (fields >> seconds && std::getline(fields >> std::ws, name)) marks.emplace_back(name, seconds);
  }
  return marks;
}

// The load average of the last minute.
inline std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one;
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

// The largest variable the benchmarks move, a string named BIG about as
// large as a TI-85 holds: its 2-byte length and 28,000 characters, which a
// virtual TI-85 with BigStringMemory and no samples takes.
inline constexpr int BigStringCharacters = 28000;
inline constexpr int BigStringBytes = BigStringCharacters + 2;
inline const std::vector<std::string> BigStringMemory = {"--memory", "28263", "--no-samples"};
inline Bytes BigString() {
  VarFileEntry entry;
  entry.header = {std::uint8_t(BigStringBytes & 0xFF), std::uint8_t(BigStringBytes >> 8), 0x0C, 0x03, 'B', 'I', 'G'};
  Bytes data = {std::uint8_t(BigStringCharacters & 0xFF), std::uint8_t(BigStringCharacters >> 8)};
  for (int i = 0; i < BigStringCharacters; ++i) data.push_back(std::uint8_t('A' + i % 26));
  entry.parts = {data};
  return *EncodeVarFile({false, {entry}}, nullptr);
}
