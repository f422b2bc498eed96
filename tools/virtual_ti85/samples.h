// The calculator's built-in contents: variables of the common types with the
// bytes a real TI-85 keeps for them, a memory backup built from them, and
// the jobs its user sends in turn.
#pragma once

#include <string>
#include <vector>

#include "tools/virtual_ti85/calc_vars.h"

// A TI-85 real: sign and complex-half flags, exponent biased at 0xFC00,
// 14 BCD digits (given as text, padded with zeros) with the point after the first.
CalcBytes TiReal(bool negative, int exponent, const std::string& digits, bool complexHalf = false);

// Real X (pi), complex Z, vector V, list L1, matrix M, string S, program
// HELLO and picture PIC1.
std::vector<CalcVariable> SampleVariables();
// A backup of a calculator holding these variables.
CalcBackup SampleBackup(const std::vector<CalcVariable>& variables);
// One press of SEND each: the first variable alone, the others as a group,
// then the backup the calculator holds at that moment (this one until
// another is received).
std::vector<SendJob> SampleCycle(const std::vector<CalcVariable>& variables, const CalcBackup& backup);
