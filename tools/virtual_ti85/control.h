// Text commands that drive the calculator while it runs: one command a line,
// from stdin or the control socket, e.g. "send", "send a.85n b.85l",
// "refuse skip", "stall 20", "off". The same words name the faults on the
// command line.
#pragma once

#include <optional>
#include <string>

#include "tools/virtual_ti85/calculator.h"

// Does one command line; the answer is "ok", "ok: ...", or "error: ...".
std::string RunControlCommand(Calculator& calc, const std::string& line);

// The list of commands, for "help" and --help.
extern const char* const ControlHelp;

// "A", "B", "both" or "none": the CalcLine bits a faulty cable holds low.
bool ParseHeldLines(const std::string& word, std::uint8_t* lines);

// "skip", "exit", "memory" or a number 0..255.
bool ParseRefuseCode(const std::string& word, std::uint8_t* code);
// "resend" or "abort".
std::optional<ChecksumRule> ParseChecksumRule(const std::string& word);
