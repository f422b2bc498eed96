// The logical screen drawn through ncurses.
#include "ui/terminal_painter.h"

#include <curses.h>

#include <algorithm>
#include <cwchar>

namespace {
// What no cell is drawn as: marks a terminal cell whose content is not
// known, or the right half of a wide character drawn in the cell before.
constexpr Cell Unknown{char32_t(0xFFFFFFFF), 0xFF, 0xFF};
}  // namespace

void TerminalPainter::begin(ColourDepth newDepth, bool unicodeOutput) {
  depth = newDepth;
  unicode = unicodeOutput;
  pairs.clear();
  nextPair = 1;
  drawnColumns = drawnRows = 0;
}

bool TerminalPainter::unchanged(int y, int x, const Cell& cell, bool wide) {
  Drawn& at = drawn[std::size_t(y) * std::size_t(COLS) + std::size_t(x)];
  if (at.cell == cell && at.wide == wide) return true;
  at = {cell, wide};
  if (wide && x + 1 < COLS) drawn[std::size_t(y) * std::size_t(COLS) + std::size_t(x) + 1] = {Unknown, false};
  return false;
}

int TerminalPainter::pairFor(const CellLook& look) {
  if (look.fg < 0 || look.bg < 0) return 0;
  int key = look.fg * 256 + look.bg;
  auto found = pairs.find(key);
  if (found != pairs.end()) return found->second;
  if (nextPair >= COLOR_PAIRS || nextPair > 0x7FFF) return 0;  // out of pairs: default colours
  init_pair(short(nextPair), short(look.fg), short(look.bg));
  pairs[key] = nextPair;
  return nextPair++;
}

void TerminalPainter::putCell(int y, int x, const Cell& cell, int fontMode, bool wide) {
  Glyph glyph = GlyphFor(cell.ch, fontMode, unicode);
  CellLook look = LookFor(cell.fg, cell.bg, depth, cell.ch);
  attr_t attrs = (look.bold ? A_BOLD : A_NORMAL) | (look.reverse ? A_REVERSE : A_NORMAL) |
                 (look.underline ? A_UNDERLINE : A_NORMAL);
  short pair = short(pairFor(look));
  cchar_t drawn;
  if (glyph.lineDrawing) {
    // ncurses knows how this terminal draws its line set (alternate
    // character set or the Unicode equivalents).
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t acsAttrs = 0;
    short ignored = 0;
    getcchar(NCURSES_WACS(glyph.ch), text, &acsAttrs, &ignored, nullptr);
    setcchar(&drawn, text, attrs | (acsAttrs & ~A_COLOR), pair, nullptr);
  } else {
    wchar_t text[2] = {wchar_t(glyph.ch), 0};
    if (glyph.ch >= 0x80 && wcwidth(text[0]) != (wide ? 2 : 1)) text[0] = L'?';
    setcchar(&drawn, text, attrs, pair, nullptr);
  }
  mvwadd_wch(stdscr, y, x, &drawn);
}

void TerminalPainter::paintNotice(int neededRows) {
  drawnColumns = drawnRows = 0;
  Cell blank{U' ', Colour::White, Colour::DarkGrey};
  for (int y = 0; y < LINES; ++y)
    for (int x = 0; x < COLS; ++x) putCell(y, x, blank, 1);
  std::vector<std::string> lines = SmallWindowNotice(COLS, LINES, neededRows);
  if (!noticeHint.empty() && StandardScreenFits(COLS, LINES)) {
    lines.push_back("");
    lines.push_back(noticeHint);
  }
  int top = std::max(0, (LINES - int(lines.size())) / 2);
  for (int i = 0; i < int(lines.size()) && top + i < LINES; ++i) {
    const std::string& line = lines[i];
    int left = std::max(0, (COLS - int(line.size())) / 2);
    for (int j = 0; j < int(line.size()) && left + j < COLS; ++j)
      putCell(top + i, left + j, Cell{char32_t(line[j]), Colour::White, Colour::DarkGrey}, 1);
  }
}

void TerminalPainter::paint(const CellGrid& grid, int fontMode, const ScreenLayout& layout,
                            int cursorColumn, int cursorRow) {
  if (layout.tooSmall) {
    paintNotice(NeededRows(grid.height()));
  } else {
    // Only the cells that changed since the last paint go to ncurses: a
    // full screen of them costs about a million instructions, and the kit
    // repaints for every window opened and every step of a progress bar.
    // A resize moves every cell, even one to as many cells in another
    // shape: nothing drawn before is known then.
    if (COLS != drawnColumns || LINES != drawnRows || fontMode != drawnFont)
      drawn.assign(std::size_t(LINES) * std::size_t(COLS), {Unknown, false});
    drawnColumns = COLS;
    drawnRows = LINES;
    drawnFont = fontMode;
    const Cell desktop{U' ', Colour::LightGrey, Colour::DarkGrey};
    for (int y = 0; y < LINES; ++y) {
      for (int x = 0; x < COLS; ++x) {
        int column = x - layout.left, row = y - layout.top;
        const Cell& cell = grid.contains(column, row) ? grid.at(column, row) : desktop;
        // A wide character takes its own cell and the tail after it; a
        // half without the other (cut by a frame or the screen's edge) is
        // a blank.
        bool tailFollows = grid.contains(column + 1, row) && grid.at(column + 1, row).ch == WideTail;
        if (cell.ch == WideTail) {
          const Cell blank{U' ', cell.fg, cell.bg};
          if (!unchanged(y, x, blank, false)) putCell(y, x, blank, fontMode);
        } else if (tailFollows && x + 1 < COLS && GlyphFor(cell.ch, fontMode, unicode).ch == cell.ch) {
          if (!unchanged(y, x, cell, true)) putCell(y, x, cell, fontMode, true);
          ++x;
        } else if (!unchanged(y, x, cell, false)) {
          putCell(y, x, cell, fontMode);
        }
      }
    }
  }
  int y = layout.top + cursorRow, x = layout.left + cursorColumn;
  bool showCursor = !layout.tooSmall && grid.contains(cursorColumn, cursorRow) && y < LINES &&
                    x < COLS;
  if (showCursor) wmove(stdscr, y, x);
  curs_set(showCursor ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
}
