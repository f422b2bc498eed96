// Port addresses as the program shows them: "0x" and lower-case hex digits
// without leading zeros ("0x378", "0x3f8").
#pragma once

#include <string>

inline std::string HexText(unsigned value) {
  const char* digits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), digits[value & 15]);
    value >>= 4;
  } while (value);
  return "0x" + text;
}
