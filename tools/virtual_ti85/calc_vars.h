// What the calculator holds and sends: variables (their header and data
// packets' contents), a memory backup (9-byte header, three parts), and a
// "SEND" job, one transfer's worth of either.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_ti85/calc_packet.h"

inline constexpr std::uint8_t BackupType = 0x1D;

struct CalcVariable {
  CalcBytes header;  // size (2), type, name length, name (as sent)
  CalcBytes data;    // the data packet's contents

  std::uint8_t type() const { return header.size() > 2 ? header[2] : 0; }
  // The name bytes, clamped to what the header holds.
  std::string name() const;
  // The name in the calculator's characters, as the log shows it ("Aθ").
  std::string shownName() const;
};

// A variable with an unpadded header: the data size, type, name.
CalcVariable MakeVariable(std::uint8_t type, const std::string& name, CalcBytes data);

struct CalcBackup {
  CalcBytes header;  // len1 (2), 1D, len2 (2), len3 (2), address of part 2 (2)
  std::array<CalcBytes, 3> parts;
};

CalcBackup MakeBackup(CalcBytes part1, CalcBytes part2, CalcBytes part3, std::uint16_t part2Address);

struct SendJob {
  std::string label;  // for the log: "real X", "group of 7", "backup"
  std::vector<CalcVariable> variables;
  std::optional<CalcBackup> backup;
  bool heldBackup = false;  // send the calculator's backup as it is when the job runs
};

SendJob JobOf(std::vector<CalcVariable> variables);
SendJob JobOf(CalcBackup backup);

// "real 'X'"
std::string Describe(const CalcVariable& variable);
