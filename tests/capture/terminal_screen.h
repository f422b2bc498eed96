// Just enough of a terminal to read back what the graphics screen drew:
// cursor moves, SGR colours (8, 16, 256 and direct), inverse, and the
// symbols it draws with: block symbols, each cell cut into 2x2 quarters of
// foreground or background, and braille, 2x4 dots. Also a sixel decoder for
// the pixel pictures, and a decoder of kitty's.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Turns the output of a terminal program back into colours a test can compare. Text goes through
// feed(), which keeps a cursor, a pair of colours and an inverse flag from call to call and stamps
// them into a grid of cells; colourAt() then looks inside a cell's symbol to tell foreground from
// background. Pictures take another path: feed() skips their sequences, and DecodeSixel() and
// DecodeKitty() are given the raw bytes and return pixels, or nothing when no complete picture is
// found. Shade is the colour shared by these paths.
struct Shade {
  int red = 0, green = 0, blue = 0;
  int luma() const { return (3 * red + 6 * green + blue) / 10; }
  bool operator==(const Shade&) const = default;
};

// Quarters covered by a block symbol: bit 3 upper left, 2 upper right,
// 1 lower left, 0 lower right. None for any other character.
inline std::optional<int> BlockQuarters(char32_t ch) {
  // A space maps to 0, no quarter covered, which differs from no value: it still shows the
  // background colour.
  static const std::map<char32_t, int> quarters = {
      {U' ', 0b0000},  {U'\u2588', 0b1111}, {U'\u2580', 0b1100}, {U'\u2584', 0b0011},
      {U'\u258C', 0b1010}, {U'\u2590', 0b0101}, {U'\u2596', 0b0010}, {U'\u2597', 0b0001},
      {U'\u2598', 0b1000}, {U'\u259D', 0b0100}, {U'\u2599', 0b1011}, {U'\u259A', 0b1001},
      {U'\u259B', 0b1110}, {U'\u259C', 0b1101}, {U'\u259E', 0b0110}, {U'\u259F', 0b0111},
  };
  auto it = quarters.find(ch);
  if (it == quarters.end()) return std::nullopt;
  return it->second;
}

// Takes a palette index from 0 to 255; the tables are read without a range check. From 16 on comes
// a 6x6x6 cube with red changing slowest: 208 leaves 192, so levels 5, 2 and 0, giving 255, 135,
// 0. From 232 on come greys, 8 up to 238.
inline Shade XtermRgb(int n) {
  static const int ansi[16][3] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                  {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                  {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                  {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  if (n < 16) return {ansi[n][0], ansi[n][1], ansi[n][2]};
  if (n >= 232) {
    int v = 8 + 10 * (n - 232);
    return {v, v, v};
  }
  static const int level[6] = {0, 95, 135, 175, 215, 255};
  n -= 16;
  return {level[n / 36], level[n / 6 % 6], level[n % 6]};
}

class TerminalScreen {
 public:
  struct Cell {
    char32_t ch = U' ';
    Shade fg{255, 255, 255}, bg{0, 0, 0};
    // Tells a space that was drawn from a cell never touched; both hold the same character.
    bool written = false;
  };

  TerminalScreen(int columns, int rows) : columns(columns), rows(rows), cells(columns * rows) {}

  // Cursor and colours carry over to the next call, but a partial escape sequence or UTF-8
  // character does not, so each must arrive whole in one call.
  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        // Parameters run up to the first byte from 0x40 to 0x7E, which names the command: "5;10H"
        // passes "5;10" and 'H' to csi().
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        csi(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      if (bytes[i] == '\x1b') {  // another sequence: skip to its end (ST or final byte)
        std::size_t st = bytes.find("\x1b\\", i + 1);
        // Sixel and kitty pictures are passed over here, so they mark no cells and leave the
        // cursor where it was. With no ST ahead, the rest of this call's bytes is dropped.
        i = st == std::string_view::npos ? bytes.size() : st + 2;
        continue;
      }
      if (bytes[i] == '\r') { column = 0; ++i; continue; }
      // A line feed keeps the column; going to the left edge takes a carriage return too. Nothing
      // scrolls at the bottom.
      if (bytes[i] == '\n') { ++row; ++i; continue; }
      char32_t ch;
      unsigned char b = bytes[i];
      int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // Keeps the payload bits of the lead byte; each following byte adds six. E2 96 88 gives 2,
      // then 0x96, then 0x2588, the full block.
      ch = len == 1 ? b : b & (0xFF >> (len + 1));
      for (int k = 1; k < len; ++k) ch = ch << 6 | (bytes[i + k] & 0x3F);
      i += len;
      // Characters outside the grid are dropped, yet the column still advances below: a long line
      // runs off the right edge and does not wrap.
      if (row >= 0 && row < rows && column >= 0 && column < columns) {
        Cell& cell = cells[row * columns + column];
        cell.ch = ch;
        // Inverse is settled when the character is written, so a cell's fg and bg are the colours
        // as shown and colourAt() need not know of it.
        cell.fg = inverse ? bg : fg;
        cell.bg = inverse ? fg : bg;
        cell.written = true;
      }
      ++column;
    }
  }

  const Cell& at(int column, int row) const { return cells[row * columns + column]; }
  int cursorRow() const { return row; }
  int cursorColumn() const { return column; }
  // The characters of a row, those outside ASCII as '?'.
  std::string rowText(int y) const {
    std::string text;
    // One character per cell, however many bytes it took, so an index into the text is a column.
    for (int x = 0; x < columns; ++x) text += at(x, y).ch < 0x80 ? char(at(x, y).ch) : '?';
    return text;
  }

  // The colour shown at a point of a cell (fx, fy from 0 to 1, left to
  // right and top to bottom); none when the cell holds something other than
  // a block symbol or braille.
  std::optional<Shade> colourAt(int column, int row, double fx, double fy) const {
    const Cell& cell = at(column, row);
    bool covered;
    if (cell.ch >= 0x2800 && cell.ch <= 0x28FF) {
      // Braille numbers its dots down each column for three rows, with the fourth row in the two
      // top bits. The point 0.75, 0.3 falls in row 1, column 1: bit 0x10. Both fractions must stay
      // below 1 to index within the table.
      static const int dots[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
      covered = (cell.ch - 0x2800) & dots[int(fy * 4)][int(fx * 2)];
    } else if (std::optional<int> mask = BlockQuarters(cell.ch)) {
      // Quarters count from the upper left while the mask has that one in its highest bit, hence
      // the 3 minus: the upper right is quarter 1, bit 2.
      covered = (*mask >> (3 - (int(fy * 2) * 2 + int(fx * 2)))) & 1;
    } else {
      return std::nullopt;
    }
    return covered ? cell.fg : cell.bg;
  }

  // The rectangle of cells written, as left, top, width, height.
  std::vector<int> written() const {
    // Starts inside out so that the first written cell sets all four edges; x1 still at -1 means
    // none was written.
    int x0 = columns, y0 = rows, x1 = -1, y1 = -1;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x)
        if (at(x, y).written) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < 0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  }

 private:
  void csi(std::string_view params, char final) {
    std::vector<int> n;
    std::string text(params);
    std::stringstream in(text);
    // An empty parameter counts as 0, so ";5" gives 0 and 5.
    for (std::string part; std::getline(in, part, ';');) n.push_back(part.empty() ? 0 : std::stoi(part));
    if (final == 'H') {
      // Positions are sent counting from 1 and kept from 0; a missing or zero one means 1, so a
      // bare "H" goes to the upper left.
      row = (n.size() > 0 && n[0] ? n[0] : 1) - 1;
      column = (n.size() > 1 && n[1] ? n[1] : 1) - 1;
    } else if (final == 'J') {
      // Clears the whole grid whatever the parameter, including the written marks; the cursor and
      // current colours stay.
      for (Cell& cell : cells) cell = Cell{};
    } else if (final == 'C') {
      // Cells jumped over are not marked as written and keep what they held.
      column += n.empty() || !n[0] ? 1 : n[0];
    } else if (final == 'm') {
      if (n.empty()) n.push_back(0);
      for (std::size_t k = 0; k < n.size(); ++k) {
        int v = n[k];
        if (v == 0) fg = {255, 255, 255}, bg = {0, 0, 0}, inverse = false;
        else if (v == 7) inverse = true;
        else if (v == 27) inverse = false;
        else if ((v == 38 || v == 48) && k + 1 < n.size()) {
          // The colour's own numbers are stepped over through k, or they would be read as codes:
          // the 7 in "38;5;7" would switch inverse on.
          Shade c;
          if (n[k + 1] == 5 && k + 2 < n.size()) c = XtermRgb(n[k + 2]), k += 2;
          else if (n[k + 1] == 2 && k + 4 < n.size()) c = {n[k + 2], n[k + 3], n[k + 4]}, k += 4;
          (v == 38 ? fg : bg) = c;
        } else if (v >= 30 && v <= 37) fg = XtermRgb(v - 30);
        else if (v >= 40 && v <= 47) bg = XtermRgb(v - 40);
        else if (v >= 90 && v <= 97) fg = XtermRgb(v - 90 + 8);
        else if (v >= 100 && v <= 107) bg = XtermRgb(v - 100 + 8);
        else if (v == 39) fg = {255, 255, 255};
        else if (v == 49) bg = {0, 0, 0};
      }
    }
  }

  int columns, rows;
  std::vector<Cell> cells;
  int column = 0, row = 0;
  Shade fg{255, 255, 255}, bg{0, 0, 0};
  bool inverse = false;
};

// The pixels of the first sixel picture in bytes; width x height from its
// raster attributes. Shade registers are given in percent (";2;r;g;b").
struct SixelPicture {
  int width = 0, height = 0;
  std::vector<Shade> pixels;
  Shade at(int x, int y) const { return pixels[y * width + x]; }
};

inline std::optional<SixelPicture> DecodeSixel(std::string_view bytes) {
  std::size_t start = bytes.find("\x1bP");
  if (start == std::string_view::npos) return std::nullopt;
  // The 'q' ends the introducer's parameters. A failed search here makes the next one fail too, so
  // both are checked together.
  std::size_t q = bytes.find('q', start);
  std::size_t end = bytes.find("\x1b\\", q);
  if (q == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  std::string_view data = bytes.substr(q + 1, end - q - 1);
  // Reads digits from i and leaves i on the first other character; gives 0 when there are none.
  auto number = [&](std::size_t& i) {
    int v = 0;
    while (i < data.size() && data[i] >= '0' && data[i] <= '9') v = v * 10 + (data[i++] - '0');
    return v;
  };
  SixelPicture picture;
  std::map<int, Shade> registers;
  int colour = 0, x = 0, band = 0;
  for (std::size_t i = 0; i < data.size();) {
    char c = data[i];
    if (c == '"') {
      ++i;
      // The first two numbers are the pixel aspect ratio, read just to get past them. The size
      // must come before any pixel data, as pixels outside it are discarded.
      number(i), ++i, number(i), ++i;
      picture.width = number(i);
      ++i;
      picture.height = number(i);
      picture.pixels.assign(std::size_t(picture.width) * picture.height, Shade{});
    } else if (c == '#') {
      ++i;
      // A number alone selects a register; one followed by ";2;r;g;b" also defines it, with 50
      // percent becoming 127.
      colour = number(i);
      if (i < data.size() && data[i] == ';') {
        std::vector<int> p;
        while (i < data.size() && data[i] == ';') ++i, p.push_back(number(i));
        if (p.size() == 4 && p[0] == 2)
          registers[colour] = {p[1] * 255 / 100, p[2] * 255 / 100, p[3] * 255 / 100};
      }
    } else if (c == '$') {
      // Returns to the left edge of the same band, so another colour can be laid over it.
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, ++band, ++i;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number(i);
        c = data[i];
      }
      ++i;
      // Six pixels, top one in bit 0: '@' sets just the top, '~' the full column. Clear bits leave
      // pixels as they were, which lets the colours of a band add up over several passes.
      int bits = c - '?';
      for (int r = 0; r < repeat; ++r, ++x)
        for (int b = 0; b < 6; ++b)
          if ((bits >> b) & 1) {
            int y = band * 6 + b;
            if (x < picture.width && y < picture.height) picture.pixels[y * picture.width + x] = registers[colour];
          }
    } else {
      ++i;
    }
  }
  return picture;
}

// The first kitty picture in bytes, sent as RGBA (f=32) in chunks of base64:
// its size in pixels (s, v) and in cells (c, r), and its pixels, none where
// transparent.
struct KittyPicture {
  int width = 0, height = 0, columns = 0, rows = 0;
  std::vector<std::optional<Shade>> pixels;
};

inline std::optional<KittyPicture> DecodeKitty(std::string_view bytes) {
  std::size_t at = bytes.find("\x1b_Ga=T");
  if (at == std::string_view::npos) return std::nullopt;
  KittyPicture picture;
  std::vector<std::uint8_t> rgba;
  bool more = true;
  for (bool first = true; more; first = false) {
    const std::size_t end = bytes.find("\x1b\\", at);
    // Chunks must follow one another directly; a picture cut off while more is promised gives no
    // value.
    if (end == std::string_view::npos || bytes.substr(at, 3) != "\x1b_G") return std::nullopt;
    const std::string_view chunk = bytes.substr(at + 3, end - at - 3);
    const std::size_t semicolon = chunk.find(';');
    const std::string_view keys = chunk.substr(0, semicolon);
    // A chunk without an m key is the last one.
    more = false;
    for (std::size_t k = 0; k < keys.size();) {
      const std::size_t comma = std::min(keys.find(',', k), keys.size());
      const std::string_view pair = keys.substr(k, comma - k);
      const int value = std::atoi(std::string(pair.substr(2)).c_str());
      if (pair.starts_with("m=")) more = value == 1;
      if (first && pair.starts_with("s=")) picture.width = value;
      if (first && pair.starts_with("v=")) picture.height = value;
      if (first && pair.starts_with("c=")) picture.columns = value;
      if (first && pair.starts_with("r=")) picture.rows = value;
      k = comma + 1;
    }
    // Each chunk is base64 of its own, padded.
    int bits = 0, value = 0;
    for (char c : semicolon == std::string_view::npos ? std::string_view() : chunk.substr(semicolon + 1)) {
      const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      // The zero byte is ruled out first because strchr would find it at the alphabet's end.
      // Padding is not in the alphabet and is skipped.
      const char* found = c ? std::strchr(alphabet, c) : nullptr;
      if (!found) continue;
      value = value << 6 | int(found - alphabet);
      bits += 6;
      // A byte is taken as soon as eight bits are there and the remainder kept: 'T' and 'W' (19,
      // 22) make 1238 in 12 bits, giving byte 77 and leaving 6 in four bits.
      if (bits >= 8) {
        bits -= 8;
        rgba.push_back(std::uint8_t(value >> bits));
        value &= (1 << bits) - 1;
      }
    }
    at = end + 2;
  }
  // Four bytes per pixel must match the announced size exactly, which also keeps the reads below
  // within the data.
  if (rgba.size() != std::size_t(picture.width) * picture.height * 4) return std::nullopt;
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    picture.pixels.push_back(rgba[i + 3] == 0 ? std::nullopt
                                              : std::optional<Shade>(Shade{rgba[i], rgba[i + 1], rgba[i + 2]}));
  return picture;
}
