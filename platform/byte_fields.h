// The byte fields of the link packets and the variable files: 16-bit
// little-endian values and the 16-bit sum of a run of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The 16-bit value stored low byte first at bytes[offset]; the caller has
// checked that two bytes are there.
inline std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::uint16_t(bytes[offset] | bytes[offset + 1] << 8);
}

inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(std::uint8_t(value & 0xFF));
  out.push_back(std::uint8_t(value >> 8));
}

// The low 16 bits of the sum of the bytes, each taken as 0..255: the
// checksum of a packet's data and of a file's data section.
inline std::uint16_t ByteSum(std::span<const std::uint8_t> bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t byte : bytes) sum = std::uint16_t(sum + byte);
  return sum;
}
