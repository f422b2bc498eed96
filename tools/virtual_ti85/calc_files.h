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

// File name for a received variable, one for each name and type, as the
// calculator tells its variables apart: the name in the calculator's
// characters where a file name holds them ("Aθ"), other bytes as "%XX";
// for nameless settings a word of their type ("func-window"); the type's
// code after a '-' where its letter is shared with an earlier type or it
// has none ("L1-05" for a complex list); then ".85" and the type's letter
// ('u' for types without one): "A.85n", "func-window.85r".
std::string StoreFileName(const CalcVariable& variable);
