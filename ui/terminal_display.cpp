#include "ui/terminal_display.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

constexpr Rgb Palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};

Rgb Xterm256Rgb(int index) {
  if (index >= 232) {
    auto level = std::uint8_t(8 + 10 * (index - 232));
    return {level, level, level};
  }
  constexpr std::uint8_t cube[6] = {0, 95, 135, 175, 215, 255};
  int i = index - 16;
  return {cube[i / 36], cube[i / 6 % 6], cube[i % 6]};
}

int Distance(Rgb a, Rgb b) {
  int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

int Luma(std::uint8_t colour) {
  Rgb c = Palette[colour & 15];
  return 3 * c.red + 6 * c.green + c.blue;
}

}  // namespace

// xterm's default palette, where bold text takes the bright colour: the
// palette most eight-colour terminals (xterm, mlterm) share.
int AnsiLuma(int ansi) {
  static constexpr Rgb shown[16] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                    {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                    {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                    {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  const Rgb c = shown[ansi & 15];
  return 3 * c.red + 6 * c.green + c.blue;
}

namespace {

// The ANSI text colour (8..15 meaning bold) of a DOS colour on an ANSI
// background (0..7) of an eight-colour terminal, so that it keeps its
// contrast there: as it is where it does; else a yellow (hot letters)
// turns red, other colours lose their brightness, and what still fades
// into the background becomes black or white, whichever stands out more.
int EightColourText(std::uint8_t fg, int background) {
  const int bgLuma = AnsiLuma(background);
  auto readable = [&](int ansi) { return std::abs(AnsiLuma(ansi) - bgLuma) >= MinimumContrast; };
  const int ansi = AnsiColour(fg);
  if (readable(ansi)) return ansi;
  if ((fg == Colour::Yellow || fg == Colour::Brown) && readable(1)) return 1;
  if (readable(ansi & 7)) return ansi & 7;
  return std::abs(AnsiLuma(0) - bgLuma) > std::abs(AnsiLuma(15) - bgLuma) ? 0 : 15;
}

// The line-drawing letter of each box-drawing character U+2500..U+257F by
// the arms it has; single, heavy, double and rounded lines all become the
// terminal's single lines. ' ' for the diagonals.
constexpr std::string_view BoxLetters =
    "qqxxqqxxqqxxllllkkkkmmmmjjjjtttt"
    "ttttuuuuuuuuwwwwwwwwvvvvvvvvnnnn"
    "nnnnnnnnnnnnqqxxqxlllkkkmmmjjjtt"
    "tuuuwwwvvvnnnlkjm   qxqxqxqxqxqx";

struct Substitute {
  char32_t from;
  char to;
  bool lineDrawing;
};
constexpr Substitute Substitutes[] = {
    {U'░', 'a', true}, {U'▒', 'a', true}, {U'▓', 'a', true},   // shades: checker board
    {U'█', '0', true}, {U'▌', '0', true}, {U'▐', '0', true},   // blocks
    {U'▀', 'o', true}, {U'▄', 's', true},                      // half blocks: scan lines 1, 9
    {U'■', '0', true},                                         // arrows
    {U'▲', '-', true}, {U'▼', '.', true}, {U'►', '+', true}, {U'▶', '+', true}, {U'◄', ',', true},
    {U'◀', ',', true}, {U'↑', '-', true}, {U'↓', '.', true},
    {U'→', '+', true}, {U'←', ',', true}, {U'◆', '`', true},
    {U'♦', '`', true}, {U'°', 'f', true}, {U'±', 'g', true},
    {U'≤', 'y', true}, {U'≥', 'z', true}, {U'π', '{', true},
    {U'≠', '|', true}, {U'£', '}', true}, {U'·', '~', true},
    {U'✓', 'x', false}, {U'✔', 'x', false}, {U'√', 'x', false},  // marks
    {U'●', '*', false}, {U'•', '*', false}, {U'◉', '*', false},
    {U'○', 'o', false}, {U'◦', 'o', false}, {U'▪', '*', false},
    {U'□', '#', false}, {U'…', '.', false}, {U'–', '-', false},
    {U'—', '-', false}, {U'\u00A0', ' ', false},
};

}  // namespace

void WriteTerminalBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a terminal that has gone away takes nothing more
    }
    bytes.remove_prefix(std::size_t(written));
  }
}

ColourDepth DepthForColours(int colours) {
  if (colours >= 256) return ColourDepth::Full;
  if (colours >= 16) return ColourDepth::Sixteen;
  if (colours >= 8) return ColourDepth::Eight;
  return ColourDepth::Mono;
}

Rgb DosRgb(std::uint8_t colour) { return Palette[colour & 15]; }

int NearestXtermColour(Rgb colour) {
  int best = 16;
  for (int i = 17; i < 256; ++i)
    if (Distance(Xterm256Rgb(i), colour) < Distance(Xterm256Rgb(best), colour)) best = i;
  return best;
}

int XtermColour(std::uint8_t colour) {
  static const std::array<int, 16> nearest = [] {
    std::array<int, 16> table{};
    for (int c = 0; c < 16; ++c) table[c] = NearestXtermColour(Palette[c]);
    return table;
  }();
  return nearest[colour & 15];
}

std::uint8_t NearestDosColour(Rgb colour) {
  std::uint8_t best = 0;
  for (std::uint8_t c = 1; c < 16; ++c)
    if (Distance(Palette[c], colour) < Distance(Palette[best], colour)) best = c;
  return best;
}

int AnsiColour(std::uint8_t colour) {
  int base = colour & 7;
  int ansi = (base & 1) << 2 | (base & 2) | (base & 4) >> 2;  // swap blue and red
  return ansi | (colour & 8);
}

CellLook LookFor(std::uint8_t fg, std::uint8_t bg, ColourDepth depth, char32_t ch) {
  fg &= 15;
  bg &= 15;
  CellLook look;
  switch (depth) {
    case ColourDepth::Full:
      look.fg = XtermColour(fg);
      look.bg = XtermColour(bg);
      break;
    case ColourDepth::Sixteen:
      look.fg = AnsiColour(fg);
      look.bg = AnsiColour(bg);
      break;
    case ColourDepth::Eight: {
      // A bright background loses its brightness, bright text becomes
      // bold, and text that would fade into its background (white titles
      // on light grey, black on what was light blue) changes colour.
      look.bg = AnsiColour(bg) & 7;
      // Shadows are half blocks in black: made readable like text they
      // would turn white on the blue of the windows.
      const bool shadow = fg == Colour::Black && ch >= 0x2580 && ch <= 0x259F;
      const int text = shadow ? 0 : EightColourText(fg, look.bg);
      look.fg = text & 7;
      look.bold = text >= 8;
      break;
    }
    case ColourDepth::Mono:
      // Text on a lighter background (menus, black descriptions on light
      // blue) is shown reversed; bright text is bold. What must stand out
      // from its surroundings gets its own look: the green and cyan of
      // highlights and buttons are plain bold, dark grey (disabled) text is
      // plain, and the red and yellow of hot letters are underlined.
      if (fg == Colour::DarkGrey && Luma(bg) > Luma(fg)) break;
      if (bg == Colour::Green || bg == Colour::Cyan) {
        look.bold = true;
      } else {
        look.reverse = Luma(bg) > Luma(fg);
        look.bold = fg > Colour::DarkGrey;
      }
      look.underline = fg == Colour::Red || fg == Colour::LightRed || fg == Colour::Yellow;
      break;
  }
  return look;
}

Glyph GlyphFor(char32_t ch, int fontMode, bool unicode) {
  if (ch < 0x20 || ch == 0x7F) return {U' '};
  if (ch < 0x7F) return {ch};
  if (fontMode == 1 && unicode) return {ch};
  if (ch >= 0x2500 && ch < 0x2580) {
    char letter = BoxLetters[ch - 0x2500];
    if (letter != ' ') return {char32_t(letter), true};
    return {ch == U'╲' ? U'\\' : ch == U'╳' ? U'X' : U'/'};
  }
  for (const Substitute& s : Substitutes)
    if (s.from == ch) return {char32_t(s.to), s.lineDrawing};
  return {unicode ? ch : U'?'};
}

int NeededRows(int height) { return height <= 25 ? 24 : height; }

bool TakesPointerShapes(std::string_view term, std::string_view xtermVersion) {
  if (term.starts_with("foot")) return true;
  if (!term.starts_with("xterm") || term.find("kitty") != std::string_view::npos ||
      !xtermVersion.starts_with("XTerm("))
    return false;
  int patch = 0;
  for (char c : xtermVersion.substr(6)) {
    if (c < '0' || c > '9') break;
    patch = patch * 10 + (c - '0');
  }
  return patch >= 367;
}

bool StandardScreenFits(int terminalColumns, int terminalRows) {
  return terminalColumns >= 80 && terminalRows >= NeededRows(25);
}

ScreenLayout LayoutFor(int terminalColumns, int terminalRows, int width, int height) {
  ScreenLayout layout;
  layout.tooSmall = terminalColumns < std::max(80, width) || terminalRows < NeededRows(height);
  layout.left = std::max(0, (terminalColumns - width) / 2);
  layout.top = std::max(0, (terminalRows - height) / 2);
  return layout;
}

std::optional<MouseEvent> MouseOnScreen(MouseEvent event, const ScreenLayout& layout, int width,
                                        int height) {
  if (layout.tooSmall || width <= 0 || height <= 0) return std::nullopt;
  event.column -= layout.left;
  event.row -= layout.top;
  bool inside = event.column >= 0 && event.column < width && event.row >= 0 && event.row < height;
  if (!inside) {
    if (event.action != MouseEvent::Drag && event.action != MouseEvent::Release)
      return std::nullopt;
    event.column = std::clamp(event.column, 0, width - 1);
    event.row = std::clamp(event.row, 0, height - 1);
  }
  return event;
}

std::vector<std::string> SmallWindowNotice(int terminalColumns, int terminalRows, int neededRows) {
  return {"This window is too small.", "Please make it at least",
          "80 columns by " + std::to_string(neededRows) + " rows", "(it has " + std::to_string(terminalColumns) + " by " +
                                       std::to_string(terminalRows) + ")."};
}
