// TI-85 program text both ways: the token stream of a program, an equation
// or a graph function read as text, and text made into tokens again. No
// I/O; every read stays inside the span given.
//
// The text is the one the calculator's editor shows, in Unicode: "→" for
// the store arrow, "⁻" for negation, "≤", "▶Dec", and so on, with
// "\n" between lines. The tokenizer also takes plain ASCII spellings
// (AsciiSpellings) and a "-" that stands where a value begins as negation.
// A user variable whose name would read as something else ("c" is the speed
// of light, "x" the graph variable) is written between backquotes: `c`.
// Inside strings and names a code without a character of its own, or one
// that looks like another, is written "\xNN" (see Ti85EscapedText), and a
// double quote inside a string "\x22".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The byte that separates lines in a token stream.
inline constexpr std::uint8_t NewlineToken = 0x6F;

struct Detokenized {
  std::string text;     // the lines, joined by "\n"
  bool locked = false;  // the stream ended in FFh, the edit lock
  std::string problem;  // why the stream can't be read (then text is empty)
};

// The text of a token stream. An unknown token byte, or an operand cut short
// by the end of the stream, makes a problem naming the byte's offset.
Detokenized Detokenize(std::span<const std::uint8_t> tokens);

struct Tokenized {
  std::vector<std::uint8_t> tokens;
  std::string problem;  // why the text can't be tokenized; then line and column say where
  int line = 0;         // 1-based
  int column = 0;       // 1-based, in characters
  bool ok() const { return problem.empty(); }
};

// The token stream of a text. Spaces and tabs separate tokens and are
// otherwise dropped (only string literals keep them).
Tokenized Tokenize(std::string_view text);

// The ASCII spellings the tokenizer takes for special symbols.
struct AsciiSpelling {
  std::string_view ascii;
  std::string_view shown;
};
std::span<const AsciiSpelling> AsciiSpellings();

// The fixed text of a one-byte token and of a 3Dh-prefixed token, empty for
// codes that have none (operand tokens, prefixes, unknown codes). For tests
// and listings.
std::string_view OneByteTokenText(std::uint8_t code);
std::string_view SystemTokenText(std::uint8_t index);
