// Reals and data sections written out byte by byte, so that a test of values
// shows the bytes it is about.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fixtures {

using Data = std::vector<std::uint8_t>;

// A 10-byte real: flags, the exponent word (biased by FC00h), BCD digits.
inline Data Real(std::uint8_t flags, std::uint16_t word, std::initializer_list<std::uint8_t> bcd) {
  Data bytes(10, 0);
  bytes[0] = flags;
  bytes[1] = std::uint8_t(word & 0xFF);
  bytes[2] = std::uint8_t(word >> 8);
  std::copy(bcd.begin(), bcd.end(), bytes.begin() + 3);
  return bytes;
}

inline Data Join(std::initializer_list<Data> parts) {
  Data all;
  for (const Data& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace fixtures
