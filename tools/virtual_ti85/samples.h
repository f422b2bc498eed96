// The calculator's built-in contents: variables of the common types with the
// bytes a real TI-85 keeps for them, its memory as a backup, and the jobs
// its user sends in turn.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/virtual_ti85/calc_vars.h"

// A TI-85 real: sign and complex-half flags, exponent biased at 0xFC00,
// 14 BCD digits (given as text, padded with zeros) with the point after the first.
CalcBytes TiReal(bool negative, int exponent, const std::string& digits, bool complexHalf = false);

// Real X (pi), complex Z, vector V, list L1, matrix M, string S, program
// HELLO and picture PIC1.
std::vector<CalcVariable> SampleVariables();
// The backup of a calculator holding these variables, laid out as a TI-85
// keeps its memory: the system area (modes, window settings), the user
// memory at 8BF7h with the last answer Ans and then each variable's data
// back to back, and the table of variables (type, address, name length,
// name), which grows down from the end of memory and so goes out
// byte-reversed. None when the data would not fit a backup's part.
std::optional<CalcBackup> MemoryBackup(const std::vector<CalcVariable>& variables);
// One press of SEND each: the first variable alone, the others as a group,
// then the calculator's backup at that moment.
std::vector<SendJob> SampleCycle(const std::vector<CalcVariable>& variables);
