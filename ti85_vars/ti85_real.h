// The TI-85's 10-byte floating-point number: a flag byte (bit 7 the sign,
// FFh an undefined value), a 16-bit exponent biased by FC00h, then 14 BCD
// digits with the decimal point after the first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::size_t RealSize = 10;
inline constexpr int RealDigits = 14;
// The digits the calculator shows in Normal Float mode.
inline constexpr int DisplayDigits = 12;
// The powers of ten it holds: -999 to 999.
inline constexpr int MaxRealExponent = 999;

struct Ti85Real {
  std::uint8_t flags = 0;  // bit 7: negative; the other bits are kept as stored
  int exponent = 0;        // the power of ten of the first digit
  std::array<std::uint8_t, RealDigits> digits{};  // nibbles as stored; above 9 is invalid

  bool negative() const { return flags & 0x80; }
  bool undefined() const { return flags == 0xFF; }
  bool valid() const;  // every digit 0-9
  bool zero() const;   // every digit 0
};

// The real in bytes[0..9]; none when fewer than 10 bytes are there.
std::optional<Ti85Real> DecodeReal(std::span<const std::uint8_t> bytes);

// The 10 bytes of a real: DecodeReal's exact inverse.
std::array<std::uint8_t, RealSize> EncodeReal(const Ti85Real& real);

// A decimal number such as "-3.14159265358979", "2.5E-35", ".5" or the
// calculator's own "⁻2.5ᴇ⁻35", rounded half up to 14 digits. None for
// anything else, and for a value the calculator can't hold (beyond 1E1000,
// which it can't show either).
std::optional<Ti85Real> ParseReal(std::string_view text);

// The real as the calculator shows it in Normal Float mode, rounded half up
// to `digits` significant digits: "3.14159265359", ".5", "⁻12",
// "2.5ᴇ⁻35", "9.99ᴇ999". Plain notation for powers of ten -3 to 11,
// scientific otherwise. "undefined" for the undefined value, "?" for
// digits that are not decimal; a power of ten beyond -999 to 999 as it is
// stored ("1ᴇ1023"). With digits = 14 the text of a real the calculator
// can hold reads back through ParseReal to the same real.
std::string FormatReal(const Ti85Real& real, int digits = DisplayDigits);
