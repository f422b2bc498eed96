// TI-85 variable files for the calculator: a job from a file given to
// --send, and the file written for each variable or backup it receives.
#pragma once

#include <optional>
#include <string>

#include "tools/virtual_ti85/calc_vars.h"

// The variables (one transfer) or the backup a file holds; none, and why,
// when it cannot be read or is not a good TI-85 file.
std::optional<SendJob> JobFromFile(const std::string& path, std::string* why);

bool WriteVariableFile(const std::string& path, const CalcVariable& variable, std::string* why);
bool WriteBackupFile(const std::string& path, const CalcBackup& backup, std::string* why);

// File name for a received variable: its name with unsafe characters made
// '_' (the type's word when it has none), and ".85" plus the type's letter
// ("A.85n"; 'u' for types without one).
std::string StoreFileName(const CalcVariable& variable);
