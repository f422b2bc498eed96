// The TI-85 character set: what each of its 256 codes looks like in
// Unicode, and the way back from UTF-8 text. Strings, variable names,
// untokenized programs and token operands all use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The Unicode (UTF-8) of one code. Codes 20h-7Eh are ASCII; codes with no
// glyph of their own (the cursor shapes DAh and DBh, E1h-FFh) read as
// U+FFFD; 00h reads as a small filled square and D6h, the line break of
// untokenized programs, as "\n".
std::string_view Ti85CharText(std::uint8_t code);

// Whether a code has a glyph of its own (not U+FFFD).
bool Ti85CharKnown(std::uint8_t code);

// Whether a code is a letter a variable name can hold: A-Z, a-z, the
// accented and the Greek letters, but π and Σ, which are symbols.
bool Ti85NameLetter(std::uint8_t code);

// The codes as UTF-8, one after the other, each as its glyph looks: for
// building texts from codes that all read back (token names and the like).
std::string Ti85Text(std::span<const std::uint8_t> codes);

// Whether lines keep their line breaks in Ti85EscapedText.
enum class LineBreaks { Escaped, Kept };

// The codes as text that reads back as the same codes through Ti85Codes,
// the form every tool shows strings, names and program text in: each code's
// character (θ, α, ₁...), but "\xNN" (two upper-case hex digits) for a code
// with no character of its own and for one whose character reads as another
// code (the bold hex digits 0Ah-0Fh read as A-F, the base letters 01h-04h,
// 00h, D3h, D4h, DCh), "\\" for a backslash, and the line break D6h as
// "\xD6" too unless kept, so that a message or a string stays on its line.
std::string Ti85EscapedText(std::span<const std::uint8_t> codes, LineBreaks lineBreaks = LineBreaks::Escaped);

// The code of the character at the start of text and how many bytes of text
// it takes (the longest match, so "x̄" is one code), or none when the text
// starts with something the set has no code for. Where several codes look
// alike the plain one wins: "A" is 41h, never the bold hex digit 0Ah; 00h is
// never given.
struct Ti85CharMatch {
  std::uint8_t code;
  std::size_t length;
};
std::optional<Ti85CharMatch> MatchTi85Char(std::string_view text);

// A UTF-8 text in codes, or none when some character has no code (then
// *badOffset, if given, is the byte offset of the first one). "\xNN" is
// the code NN (hex digits of either case) and "\\" a backslash, as
// Ti85EscapedText writes them; any other backslash is a backslash.
std::optional<std::vector<std::uint8_t>> Ti85Codes(std::string_view text, std::size_t* badOffset = nullptr);
