// The two lines of a TI link cable as the PC code sees them, in the two
// encodings it uses: a drive or level (bit 0 line A, bit 1 line B; 1 =
// released, high) and the status register of either cable (bit 5 line A,
// bit 4 line B; 1 = high).
#pragma once

#include <cstdint>

// A drive or a level of the lines.
namespace LinkLine {
constexpr std::uint8_t A = 1;  // ring, white wire
constexpr std::uint8_t B = 2;  // tip, red wire
constexpr std::uint8_t Both = A | B;
}  // namespace LinkLine

// The line bits of a status register.
namespace LineBits {
constexpr std::uint8_t A = 0x20;
constexpr std::uint8_t B = 0x10;
constexpr std::uint8_t Both = A | B;
}  // namespace LineBits

// The status register bits that show these line levels.
constexpr std::uint8_t StatusOfLines(std::uint8_t lines) {
  return std::uint8_t(((lines & LinkLine::A) ? LineBits::A : 0) | ((lines & LinkLine::B) ? LineBits::B : 0));
}
