// Text decoding, hot-key labels, colour markup and the drawing helpers.
#include <cctype>

#include "ui/kit_internal.h"

// Values 0 to 15 are a background with white text. Others pack the foreground in the low four bits
// and the background in the next four: 7 is white on colour 7, while 0x70 is colour 0 on colour 7.
Paint WindowPaint(int colour) {
  if (colour >= 0 && colour < 16) return {Colour::White, std::uint8_t(colour)};
  return {std::uint8_t(colour & 15), std::uint8_t((colour >> 4) & 15)};
}

// The upper half of the PC character set, for bytes that are not UTF-8.
static const char32_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Accepts any bytes: each position either starts a valid UTF-8 sequence or is taken as one byte of
// the PC set. The bytes C3 A9 give (3 << 6) | 0x29, which is 0xE9.
std::u32string DecodeText(const std::string& text) {
  std::u32string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = text[i];
    if (b < 0x80) {
      out += b < 0x20 ? U' ' : char32_t(b);
      ++i;
      continue;
    }
    // A stray continuation byte, or one from 0xF8 up, gives -1 and so goes straight to the
    // fallback.
    int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    bool valid = extra > 0;
    char32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; valid && k <= extra; ++k) {
      if (i + k >= text.size()) {
        valid = false;
        break;
      }
      unsigned char n = text[i + k];
      if ((n & 0xC0) != 0x80) valid = false;
      c = (c << 6) | (n & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the end of Unicode. C0 AF would give
    // 0x2F, which is below 0x80 and so not a valid two-byte form.
    if (valid && (c < 0x80 || (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000) ||
                  c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
      valid = false;
    if (valid) {
      out += c;
      i += extra + 1;
    } else {
      out += Cp437High[b - 0x80];
      // Only one byte is consumed after a failure, so a valid sequence that starts at the next
      // byte is still recognised.
      ++i;
    }
  }
  return out;
}

// Removes the marks and records where the first marked character lands: "Save ~as" becomes "Save
// as" with hot at 5. Later marks are removed without moving hot, and a mark at the very end is
// dropped.
HotLabel ParseHotLabel(const std::string& text) {
  HotLabel label;
  std::u32string chars = DecodeText(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i] == U'~' && i + 1 < chars.size()) {
      if (label.hot < 0) label.hot = int(label.chars.size());
      label.chars += chars[++i];
    } else if (chars[i] != U'~') {
      label.chars += chars[i];
    }
  }
  return label;
}

// Looks at the raw byte after the first "~" and returns it in lower case, to compare with
// HotKeyForKey. The result is 0 without a mark, with nothing after it, or when no letter or digit
// follows.
char HotKeyOf(const std::string& text) {
  std::size_t at = text.find('~');
  if (at == std::string::npos || at + 1 >= text.size()) return 0;
  unsigned char c = text[at + 1];
  return std::isalnum(c) ? char(std::tolower(c)) : 0;
}

char HotKeyForKey(KeyCode key, bool plainToo) {
  if (char letter = Key::AltLetter(key)) return letter;
  if ((key & 0xFF00) == (Key::Extended | Key::AltBit)) {
    int scan = key & 0xFF;
    // The digits 1 to 9 lie in a row, so 0x7A gives '3'; 0 comes after 9 and needs its own test.
    if (scan >= 0x78 && scan <= 0x80) return char('1' + scan - 0x78);
    if (scan == 0x81) return '0';
    return 0;
  }
  // Plain characters count only when the caller asks for them. The file dialog passes false, so
  // that typing an n into the name line does not trigger its Alt+N. The limit of 0x80 keeps the
  // argument valid for isalnum.
  if (plainToo && key < 0x80 && std::isalnum(key)) return char(std::tolower(key));
  return 0;
}

static int HexDigit(char32_t c) {
  if (c >= U'0' && c <= U'9') return int(c - U'0');
  if (c >= U'a' && c <= U'f') return int(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return int(c - U'A') + 10;
  return -1;
}

// Gives one vector of cells for each line, so n line breaks make n + 1 lines, some perhaps empty.
// The foreground lives outside the loop: a colour set on one line carries on into the next, until
// another tag changes it.
std::vector<std::vector<Cell>> ParseMarkup(const std::string& text, Paint paint) {
  std::vector<std::vector<Cell>> lines(1);
  std::uint8_t fg = paint.fg;
  // Line breaks are decoded apart: DecodeText turns control bytes into blanks.
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::u32string chars = DecodeText(text.substr(start, end == std::string::npos ? end : end - start));
    for (std::size_t i = 0; i < chars.size(); ++i) {
      // A tag is exactly four characters, such as "[cE]" for colour 14. Anything else that starts
      // with "[" is shown as ordinary text.
      if (chars[i] == U'[' && i + 3 < chars.size() && (chars[i + 1] == U'c' || chars[i + 1] == U'C') &&
          HexDigit(chars[i + 2]) >= 0 && chars[i + 3] == U']') {
        fg = std::uint8_t(HexDigit(chars[i + 2]));
        i += 3;
        continue;
      }
      // "~" marks the next character as a hot key: highlighted, the mark itself not shown.
      if (chars[i] == U'~' && i + 1 < chars.size()) {
        lines.back().push_back(Cell{chars[++i], Look::Hot, paint.bg});
        continue;
      }
      lines.back().push_back(Cell{chars[i], fg, paint.bg});
    }
    if (end == std::string::npos) break;
    lines.emplace_back();
    start = end + 1;
  }
  return lines;
}

// A width or height of zero or less draws nothing.
void FillRect(CellGrid& grid, int column, int row, int width, int height, Cell cell) {
  for (int r = row; r < row + height; ++r)
    for (int c = column; c < column + width; ++c) grid.put(c, r, cell);
}

// Does not restore the input of DecodeText in every case: a byte read from the PC set comes back
// as the UTF-8 form of its character.
std::string EncodeText(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

int CellWidth(char32_t c) {
  // The wide blocks of Unicode's East Asian Width table, and the emoji.
  static constexpr char32_t wide[][2] = {
      {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
      {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
      {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
  for (const auto& range : wide)
    if (c >= range[0] && c <= range[1]) return 2;
  return 1;
}

int TextWidth(const std::u32string& text) {
  int width = 0;
  for (char32_t c : text) width += CellWidth(c);
  return width;
}

// Returns text that fits unchanged, else cuts it and ends it with an ellipsis: "abcdef" at width 4
// keeps "abc". With a wide character at the cut, the result can be one cell narrower than width.
std::u32string FitText(const std::u32string& text, int width) {
  if (TextWidth(text) <= width) return text;
  std::u32string out;
  int used = 0;
  for (char32_t c : text) {
    // One cell is held back for the ellipsis.
    if (used + CellWidth(c) > width - 1) break;
    out += c;
    used += CellWidth(c);
  }
  if (width > 0) out += KitGlyph::Ellipsis;
  return out;
}

// Returns the number of cells used, not characters. A wide character that would only half fit is
// left out and ends the text.
int PutText(CellGrid& grid, int column, int row, const std::u32string& text, Paint paint,
            int maxWidth) {
  int n = 0;
  for (char32_t c : text) {
    int cells = CellWidth(c);
    if (n + cells > maxWidth) break;
    grid.put(column + n, row, Cell{c, paint.fg, paint.bg});
    // The second cell of a wide character gets a marker, so that one grid column still stands for
    // one screen column.
    if (cells == 2) grid.put(column + n + 1, row, Cell{WideTail, paint.fg, paint.bg});
    n += cells;
  }
  return n;
}

int PutText(CellGrid& grid, int column, int row, const std::string& text, Paint paint,
            int maxWidth) {
  return PutText(grid, column, row, DecodeText(text), paint, maxWidth);
}

void PutHotLabel(CellGrid& grid, int column, int row, const HotLabel& label, Paint paint,
                 std::uint8_t hotFg, int maxWidth) {
  // A label without a mark has a negative hot, which matches no index, so nothing is highlighted.
  for (int i = 0; i < int(label.chars.size()) && i < maxWidth; ++i)
    grid.put(column + i, row, Cell{label.chars[i], i == label.hot ? hotFg : paint.fg, paint.bg});
}

void DrawFrame(CellGrid& grid, int column, int row, int width, int height, Paint paint,
               FrameStyle style) {
  // Opposite edges would coincide below 2 by 2, so nothing is drawn. The inside of the frame is
  // left as it is.
  if (width < 2 || height < 2) return;
  bool d = style == FrameStyle::Double;
  char32_t h = d ? KitGlyph::DHorizontal : KitGlyph::Horizontal;
  char32_t v = d ? KitGlyph::DVertical : KitGlyph::Vertical;
  int right = column + width - 1, bottom = row + height - 1;
  for (int c = column + 1; c < right; ++c) {
    grid.put(c, row, Cell{h, paint.fg, paint.bg});
    grid.put(c, bottom, Cell{h, paint.fg, paint.bg});
  }
  for (int r = row + 1; r < bottom; ++r) {
    grid.put(column, r, Cell{v, paint.fg, paint.bg});
    grid.put(right, r, Cell{v, paint.fg, paint.bg});
  }
  grid.put(column, row, Cell{d ? KitGlyph::DTopLeft : KitGlyph::TopLeft, paint.fg, paint.bg});
  grid.put(right, row, Cell{d ? KitGlyph::DTopRight : KitGlyph::TopRight, paint.fg, paint.bg});
  grid.put(column, bottom, Cell{d ? KitGlyph::DBottomLeft : KitGlyph::BottomLeft, paint.fg, paint.bg});
  grid.put(right, bottom, Cell{d ? KitGlyph::DBottomRight : KitGlyph::BottomRight, paint.fg, paint.bg});
}

static void Darken(CellGrid& grid, int column, int row) {
  // Shadows may run past the screen's edge, and at gives direct access to a cell, so the position
  // is checked first.
  if (!grid.contains(column, row)) return;
  Cell& cell = grid.at(column, row);
  cell.fg = Colour::DarkGrey;
  cell.bg = Colour::Black;
}

// Recolours cells but keeps their characters, so whatever lies beneath must be drawn before. A 10
// by 5 box at 0, 0 darkens columns 10 and 11 in rows 1 to 5, then columns 2 to 9 of row 5.
void DrawShadow(CellGrid& grid, int column, int row, int width, int height) {
  for (int r = row + 1; r <= row + height; ++r) {
    Darken(grid, column + width, r);
    Darken(grid, column + width + 1, r);
  }
  for (int c = column + 2; c < column + width; ++c) Darken(grid, c, row + height);
}
