// The painter on an ncurses screen of its own (written to /dev/null): what
// the ncurses screen holds after each paint, cell by cell.
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "ui/terminal_painter.h"

namespace {

// An ncurses screen of the given size that no terminal shows.
struct OffScreen {
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = nullptr;
  OffScreen() {
    screen = newterm("xterm-256color", out, in);
    if (screen) set_term(screen);
  }
  ~OffScreen() {
    if (screen) {
      endwin();
      delscreen(screen);
    }
    std::fclose(out);
    std::fclose(in);
  }
  static wchar_t at(int y, int x) {
    cchar_t cell;
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attrs = 0;
    short pair = 0;
    mvwin_wch(stdscr, y, x, &cell);
    getcchar(&cell, text, &attrs, &pair, nullptr);
    return text[0];
  }
};

// The painter draws only the cells that changed since its last paint; a
// terminal resized to as many cells in another shape (100x30 to 120x25)
// has every cell in a new place, and the picture centred elsewhere must
// leave no letter where it stood before.
TEST(TerminalPainter, AResizeToAsManyCellsLeavesNothingBehind) {
  OffScreen off;
  ASSERT_TRUE(off.screen);
  CellGrid grid(80, 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) grid.at(x, y) = Cell{char32_t(U'a' + (x + y) % 26), 15, 1};
  TerminalPainter painter;
  painter.begin(ColourDepth::Full, true);
  for (const auto& [columns, rows] : {std::pair{100, 30}, std::pair{120, 25}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    resize_term(rows, columns);
    const ScreenLayout layout = LayoutFor(columns, rows, 80, 25);
    ASSERT_FALSE(layout.tooSmall);
    painter.paint(grid, 1, layout, -1, -1);
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < columns; ++x) {
        const int column = x - layout.left, row = y - layout.top;
        const wchar_t wanted = grid.contains(column, row) ? wchar_t(grid.at(column, row).ch) : L' ';
        if (OffScreen::at(y, x) != wanted && ++wrong <= 5) ADD_FAILURE() << "cell " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
