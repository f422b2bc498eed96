// The variables of a memory backup taken out as variables of their own:
// each entry of the backup's variable table, with its data cut from the
// user memory where the table says it is. What can't be taken out safely
// (the calculator's own variables, data outside the user memory, a layout
// that doesn't tell its size) is left with the reason. No I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ti85_vars/var_file.h"

struct BackupItem {
  std::string name;                   // UTF-8
  std::uint8_t typeCode = 0;          // without the table's flag bits
  std::optional<VarFileEntry> entry;  // the variable's header and data, when it could be taken out
  bool system = false;                // one of the calculator's own variables (then entry is none)
  std::string skipped;                // why entry is none
};

struct BackupItems {
  std::vector<BackupItem> items;  // in the table's order
  std::string problem;            // why the backup can't be read at all
  std::string warning;            // what is wrong with a backup that can still be read, or ""
};

// The variables of a backup entry (a 9-byte header and its three parts).
BackupItems TakeOutVariables(const VarFileEntry& backup);
