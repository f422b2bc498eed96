/*
 * Converts between single-byte character codes and UTF-8 text in both directions. Two
 * position-indexed tables plus plain ASCII give each code its text, and a map built from them on
 * first use turns text back into codes. Several codes share a text, so plain conversion can lose
 * information; the escaped form writes such codes as hex, and the parser at the end reads both
 * characters and escapes.
 */
#include "ti85_vars/ti85_charset.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

constexpr std::string_view Unknown = "\uFFFD";
constexpr std::uint8_t LineBreakCode = 0xD6;
constexpr std::uint8_t Backslash = 0x5C;

// Codes 00h-1Fh and 7Fh-FFh; 20h-7Eh are ASCII.
constexpr std::string_view Low[] = {
    "\u25A0", "b",      "o",      "d",      "h",      "\u25B6", "\u2B06",        "\u2B07",
    "\u222B", "\u00D7", "A",      "B",      "C",      "D",      "E",             "F",
    "\u221A", "\u207B\u00B9", "\u00B2", "\u2220", "\u00B0", "\u02B3", "\u1D40", "\u2264",
    "\u2260", "\u2265", "\u207B", "\u1D07", "\u2192", "\u23E8", "\u2191",        "\u2193",
};

constexpr std::string_view High[] = {
    "\u2261",  // 7F: the inverse "=" that marks a selected equation
    "\u2080", "\u2081", "\u2082", "\u2083", "\u2084", "\u2085", "\u2086", "\u2087",  // 80
    "\u2088", "\u2089", "\u00C1", "\u00C0", "\u00C2", "\u00C4", "\u00E1", "\u00E0",
    "\u00E2", "\u00E4", "\u00C9", "\u00C8", "\u00CA", "\u00CB", "\u00E9", "\u00E8",  // 90
    "\u00EA", "\u00EB", "\u00CD", "\u00CC", "\u00CE", "\u00CF", "\u00ED", "\u00EC",
    "\u00EE", "\u00EF", "\u00D3", "\u00D2", "\u00D4", "\u00D6", "\u00F3", "\u00F2",  // A0
    "\u00F4", "\u00F6", "\u00DA", "\u00D9", "\u00DB", "\u00DC", "\u00FA", "\u00F9",
    "\u00FB", "\u00FC", "\u00C7", "\u00E7", "\u00D1", "\u00F1", "\u00B4", "`",       // B0
    "\u00A8", "\u00BF", "\u00A1", "\u03B1", "\u03B2", "\u03B3", "\u0394", "\u03B4",
    "\u03B5", "\u03B8", "\u03BB", "\u03BC", "\u03C0", "\u03C1", "\u03A3", "\u03C3",  // C0
    "\u03C4", "\u03C6", "\u03A9", "x\u0304", "\u0233", "\u02E3", "\u2026", "\u25C0",
    "\u25A0", "\u2215", "\u2010", "\u00B2", "\u00B0", "\u00B3", "\n",     "\u27A7",  // D0
    "\u2588", "\u21E7", Unknown,  Unknown,  "_",      "\u21A5", "A\u0332", "a\u0332",
    "\u2592",  // E0: checkerboard; E1h-FFh have no character
};
// The tables are indexed by position, so a missing or extra entry would shift the codes after it.
// This catches a wrong count, not two swapped entries.
static_assert(std::size(Low) == 0x20 && std::size(High) == 0xE1 - 0x7F);

// Every text that reads as a code: each code's own text (the plain code
// first where several look alike), and a second spelling of y-bar.
const std::map<std::string, std::uint8_t, std::less<>>& Reverse() {
  static const std::map<std::string, std::uint8_t, std::less<>> reverse = [] {
    std::map<std::string, std::uint8_t, std::less<>> map;
    // emplace keeps the first entry, so ASCII goes in first: "b" reads as 0x62, not as code 01h,
    // which shows the same letter.
    for (int code = 0x20; code < 0x7F; ++code) map.emplace(std::string(1, char(code)), std::uint8_t(code));
    // Starts at 1 so that the black square, shared by 00h and D0h, reads as D0h. Otherwise the
    // lowest code wins: superscript two is 12h, not D3h.
    for (int code = 1; code < 256; ++code) {
      if (Ti85CharKnown(std::uint8_t(code))) map.emplace(std::string(Ti85CharText(std::uint8_t(code))), code);
    }
    map.emplace("y\u0304", 0xCC);
    return map;
  }();
  return reverse;
}

// Counted in UTF-8 bytes, not characters; it bounds the search in MatchTi85Char.
std::size_t LongestText() {
  static const std::size_t longest = [] {
    std::size_t most = 0;
    for (const auto& [text, code] : Reverse()) most = std::max(most, text.size());
    return most;
  }();
  return longest;
}

// Whether a code's character, read back, is that code: not for the codes
// without a character, nor for those that look like a more common one.
bool ReadsBack(std::uint8_t code) {
  // Filled through MatchTi85Char, so nothing that function calls may use ReadsBack, or this static
  // would be entered again while being initialised.
  static const std::array<bool, 256> reads = [] {
    std::array<bool, 256> table{};
    for (int code = 0; code < 256; ++code) {
      std::string_view text = Ti85CharText(std::uint8_t(code));
      std::optional<Ti85CharMatch> match = MatchTi85Char(text);
      table[code] = Ti85CharKnown(std::uint8_t(code)) && match && match->code == code && match->length == text.size();
    }
    return table;
  }();
  return reads[code];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The code of an escape at the start of text, "\\" or "\xNN", and its length.
std::optional<Ti85CharMatch> EscapedCode(std::string_view text) {
  if (text.starts_with("\\\\")) return Ti85CharMatch{Backslash, 2};
  // The length test must come first, as the digits at 2 and 3 are read next.
  if (text.size() < 4 || !text.starts_with("\\x")) return std::nullopt;
  int high = HexValue(text[2]), low = HexValue(text[3]);
  if (high < 0 || low < 0) return std::nullopt;
  return Ti85CharMatch{std::uint8_t(high << 4 | low), 4};
}

}  // namespace

std::string_view Ti85CharText(std::uint8_t code) {
  // Each character is followed by a zero byte, so the one-character views handed out point into
  // lasting storage and are also terminated.
  static std::array<char, 2 * 95> ascii = [] {
    std::array<char, 2 * 95> chars{};
    for (int i = 0; i < 95; ++i) chars[2 * i] = char(0x20 + i);
    return chars;
  }();
  if (code < 0x20) return Low[code];
  if (code < 0x7F) return std::string_view(&ascii[2 * (code - 0x20)], 1);
  if (code - 0x7F < int(std::size(High))) return High[code - 0x7F];
  return Unknown;
}

bool Ti85CharKnown(std::uint8_t code) { return Ti85CharText(code) != Unknown; }

bool Ti85NameLetter(std::uint8_t code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z')) return true;
  // Accented letters and Greek ones, leaving out the accents and punctuation at B6h-BAh as well as
  // pi (C4h) and capital sigma (C6h). Digits, subscript ones included, are not letters here.
  return (code >= 0x8A && code <= 0xB5) || (code >= 0xBB && code <= 0xCA && code != 0xC4 && code != 0xC6);
}

std::string Ti85Text(std::span<const std::uint8_t> codes) {
  std::string text;
  for (std::uint8_t code : codes) text += Ti85CharText(code);
  return text;
}

std::string Ti85EscapedText(std::span<const std::uint8_t> codes, LineBreaks lineBreaks) {
  std::string text;
  for (std::uint8_t code : codes) {
    // Doubled so that a backslash code followed by "x41" is not read back as the escape for 41h.
    if (code == Backslash) {
      text += "\\\\";
    } else if (code == LineBreakCode ? lineBreaks == LineBreaks::Kept : ReadsBack(code)) {
      text += Ti85CharText(code);
    } else {
      // For example D3h becomes "\xD3", because its superscript two would read back as 12h.
      constexpr char Hex[] = "0123456789ABCDEF";
      text += {'\\', 'x', Hex[code >> 4], Hex[code & 0xF]};
    }
  }
  return text;
}

std::optional<Ti85CharMatch> MatchTi85Char(std::string_view text) {
  const auto& reverse = Reverse();
  // Longest first, since some texts begin with another: x with a macron must not match as a bare
  // "x" and leave the combining mark behind.
  for (std::size_t length = std::min(text.size(), LongestText()); length > 0; --length) {
    auto found = reverse.find(text.substr(0, length));
    if (found != reverse.end()) return Ti85CharMatch{found->second, length};
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> Ti85Codes(std::string_view text, std::size_t* badOffset) {
  std::vector<std::uint8_t> codes;
  for (std::size_t at = 0; at < text.size();) {
    // Escapes are tried before characters. A backslash that starts no valid escape, as in "\q",
    // then matches as the plain character 5Ch.
    std::optional<Ti85CharMatch> match = EscapedCode(text.substr(at));
    if (!match) match = MatchTi85Char(text.substr(at));
    if (!match) {
      // A byte offset into text. It is written only on failure; empty text succeeds with no codes.
      if (badOffset) *badOffset = at;
      return std::nullopt;
    }
    codes.push_back(match->code);
    at += match->length;
  }
  return codes;
}
