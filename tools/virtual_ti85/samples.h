// The calculator's built-in contents: variables of the common types with the
// bytes a real TI-85 keeps for them, its memory as a backup, and the jobs
// its user sends in turn.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Where a TI-85 keeps its variables: their data from 8BF7h up, their table
// down from FA6Fh. The last answer Ans, in every backup, takes 10 bytes of
// data and 7 of table.
inline constexpr std::uint16_t UserDataAddress = 0x8BF7;
inline constexpr std::uint16_t TableEnd = 0xFA6F;
inline constexpr std::size_t AnsFootprint = 17;
// The most room for variables (their data and table entries) a calculator
// can be given: with Ans, they fill its memory to the table's end, and no
// address of a backup runs past FFFFh.
inline constexpr std::size_t MaxMemoryBytes = TableEnd - UserDataAddress - AnsFootprint;
// Why a room of this many bytes can't be given, or "" when it can.
std::string MemoryBytesProblem(std::size_t bytes);

// The backup of a calculator holding these variables, laid out as a TI-85
// keeps its memory: the system area (modes, window settings), the user
// memory at 8BF7h with the last answer Ans and then each variable's data
// back to back, and the table of variables (type, address, name length,
// name), which grows down from the end of memory and so goes out
// byte-reversed. None when the data would run past FFFFh.
std::optional<CalcBackup> MemoryBackup(const std::vector<CalcVariable>& variables);
// One press of SEND each: the first variable alone, the others as a group,
// then the calculator's backup at that moment.
std::vector<SendJob> SampleCycle(const std::vector<CalcVariable>& variables);
