// Small builders for hand-made variable files, so that a test shows the bytes
// it is about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ti85_vars/var_file.h"

namespace fixtures {

inline void Le16(Bytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A variable header as the calculator sends it: size, type, name length, name.
inline Bytes VarHeader(std::uint16_t size, std::uint8_t type, const std::string& name) {
  Bytes header;
  Le16(header, size);
  header.push_back(type);
  header.push_back(static_cast<std::uint8_t>(name.size()));
  header.insert(header.end(), name.begin(), name.end());
  return header;
}

// A 9-byte backup header: part 1 size, 0x1D, part 2 size, part 3 size, address.
inline Bytes BackupHeader(std::uint16_t l1, std::uint16_t l2, std::uint16_t l3, std::uint16_t address = 0x8BF7) {
  Bytes header;
  Le16(header, l1);
  header.push_back(0x1D);
  Le16(header, l2);
  Le16(header, l3);
  Le16(header, address);
  return header;
}

// Length-prefixed bytes, as every field of an entry is stored.
inline Bytes Counted(const Bytes& bytes) {
  Bytes out;
  Le16(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// A whole file around a data section: signature, tail, 42 spaces, the
// section's length, the section and its sum.
inline Bytes FileWithSection(const Bytes& section) {
  Bytes file = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
  file.insert(file.end(), 42, ' ');
  Le16(file, section.size());
  file.insert(file.end(), section.begin(), section.end());
  Le16(file, ByteSum(section));
  return file;
}

inline Bytes StringData(const std::string& text) {
  Bytes data;
  Le16(data, text.size());
  data.insert(data.end(), text.begin(), text.end());
  return data;
}

// A one-variable string file, "AB" in STR1 by default.
inline Bytes StringFile(const std::string& name = "STR1", const std::string& text = "AB") {
  Bytes data = StringData(text);
  return FileWithSection(
      Concat({Counted(VarHeader(static_cast<std::uint16_t>(data.size()), 0x0C, name)), Counted(data)}));
}

}  // namespace fixtures
