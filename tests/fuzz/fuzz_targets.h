// The fuzzing entry functions: each takes one input of arbitrary bytes to
// the routine it tests and checks what must hold for every input. libFuzzer
// drives them in the fuzz build (fuzz_main.cpp); the normal suite runs the
// seeds and every input that once broke something through the same
// functions (fuzz_regression_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct FuzzTarget {
  const char* name;  // also the folder of its seeds and regression inputs
  void (*run)(std::span<const std::uint8_t> input);
};

void FuzzVarFile(std::span<const std::uint8_t> input);
void FuzzValues(std::span<const std::uint8_t> input);
void FuzzTokens(std::span<const std::uint8_t> input);
void FuzzHelpFile(std::span<const std::uint8_t> input);
void FuzzPacket(std::span<const std::uint8_t> input);
void FuzzPortMap(std::span<const std::uint8_t> input);
void FuzzSettingsFile(std::span<const std::uint8_t> input);
void FuzzLinkOptions(std::span<const std::uint8_t> input);
void FuzzMake(std::span<const std::uint8_t> input);
void FuzzCsv(std::span<const std::uint8_t> input);
void FuzzUnbackup(std::span<const std::uint8_t> input);

inline constexpr FuzzTarget FuzzTargets[] = {
    {"var_file", FuzzVarFile}, {"values", FuzzValues}, {"tokens", FuzzTokens},
    {"help_file", FuzzHelpFile}, {"packet", FuzzPacket}, {"port_map", FuzzPortMap},
    {"settings_file", FuzzSettingsFile},
    {"link_options", FuzzLinkOptions}, {"make", FuzzMake}, {"csv", FuzzCsv}, {"unbackup", FuzzUnbackup},
};

// A broken property: prints what and aborts, which both libFuzzer and the
// test suite report with the input.
[[noreturn]] void FuzzFailure(const char* what);
#define FUZZ_CHECK(condition) \
  do {                        \
    if (!(condition)) FuzzFailure(#condition); \
  } while (0)
