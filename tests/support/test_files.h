// Whole files for tests: read back what a command wrote, or put a fixture
// in place, through the program's own file routines.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_io.h"

// Generous enough for every corpus file and every fixture.
inline std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path) {
  return ReadFileCapped(path, 1 << 24, nullptr);
}

inline bool WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  return SaveFileSafely(path, bytes, nullptr);
}
