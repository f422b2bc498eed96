// Key codes as the program sees them. A plain key is its character code
// (Ctrl+L is 12); an extended key is 0x1000 plus Alt 0x800, Ctrl 0x400,
// Shift 0x300 and the PC keyboard's scan code (F1 is 0x103B).
#pragma once

#include <cstdint>

using KeyCode = std::uint16_t;

namespace Key {
constexpr KeyCode Extended = 0x1000;
constexpr KeyCode AltBit = 0x800;
constexpr KeyCode CtrlBit = 0x400;
constexpr KeyCode ShiftBit = 0x300;

constexpr KeyCode Ctrl(char letter) { return KeyCode(letter & 0x1F); }

constexpr KeyCode Backspace = 8;
constexpr KeyCode Tab = 9;
constexpr KeyCode CtrlJ = 10;
constexpr KeyCode Enter = 13;
constexpr KeyCode Esc = 27;
constexpr KeyCode ShiftTab = Extended | ShiftBit | 0x0F;

constexpr KeyCode F1 = Extended | 0x3B;
constexpr KeyCode F2 = Extended | 0x3C;
constexpr KeyCode F3 = Extended | 0x3D;
constexpr KeyCode F4 = Extended | 0x3E;
constexpr KeyCode F5 = Extended | 0x3F;
constexpr KeyCode F6 = Extended | 0x40;
constexpr KeyCode F7 = Extended | 0x41;
constexpr KeyCode F8 = Extended | 0x42;
constexpr KeyCode F9 = Extended | 0x43;
constexpr KeyCode F10 = Extended | 0x44;
constexpr KeyCode AltF4 = Extended | AltBit | 0x3E;

constexpr KeyCode Home = Extended | 0x47;
constexpr KeyCode Up = Extended | 0x48;
constexpr KeyCode PageUp = Extended | 0x49;
constexpr KeyCode Left = Extended | 0x4B;
constexpr KeyCode Right = Extended | 0x4D;
constexpr KeyCode End = Extended | 0x4F;
constexpr KeyCode Down = Extended | 0x50;
constexpr KeyCode PageDown = Extended | 0x51;
constexpr KeyCode Insert = Extended | 0x52;
constexpr KeyCode Delete = Extended | 0x53;

// Alt+1 .. Alt+6 use the PC's own scan codes for the Alt+digit row (0x78..).
constexpr KeyCode AltDigit(int digit) {
  return KeyCode(Extended | AltBit | (digit == 0 ? 0x81 : 0x77 + digit));
}

// Scan code of a letter key, 0 for anything else.
constexpr std::uint8_t LetterScanCode(char letter) {
  constexpr std::uint8_t codes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  if (letter >= 'a' && letter <= 'z') return codes[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return codes[letter - 'A'];
  return 0;
}

constexpr KeyCode Alt(char letter) { return KeyCode(Extended | AltBit | LetterScanCode(letter)); }

// The letter of an Alt+letter code, or 0.
constexpr char AltLetter(KeyCode key) {
  if ((key & 0xFF00) != (Extended | AltBit)) return 0;
  for (char c = 'a'; c <= 'z'; ++c)
    if (LetterScanCode(c) == (key & 0xFF)) return c;
  return 0;
}
}  // namespace Key
