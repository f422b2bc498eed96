// The kit draws into a grid of cells; a backend shows the grid. Widgets
// never talk to the terminal: the ncurses backend flushes the grid to the
// terminal, the headless backend keeps it in memory for tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/keys.h"

// The 16 DOS colours.
namespace Colour {
constexpr std::uint8_t Black = 0, Blue = 1, Green = 2, Cyan = 3, Red = 4, Magenta = 5, Brown = 6,
                       LightGrey = 7, DarkGrey = 8, LightBlue = 9, LightGreen = 10,
                       LightCyan = 11, LightRed = 12, LightMagenta = 13, Yellow = 14, White = 15;
}

// The right half of a wide character (it fills the cell to its left and
// this one); shown by that character, nothing of its own.
constexpr char32_t WideTail = 0;

struct Cell {
  char32_t ch = U' ';  // Unicode; box drawing, shades and marks are U+2500.. and friends
  std::uint8_t fg = Colour::LightGrey;
  std::uint8_t bg = Colour::Black;
  bool operator==(const Cell&) const = default;
};

// Appends one character as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

class CellGrid {
 public:
  CellGrid(int width = 80, int height = 25) { resize(width, height); }
  void resize(int width, int height) {
    w = width;
    h = height;
    cells.assign(std::size_t(w) * h, Cell{});
  }
  int width() const { return w; }
  int height() const { return h; }
  bool contains(int column, int row) const {
    return column >= 0 && column < w && row >= 0 && row < h;
  }
  Cell& at(int column, int row) { return cells[std::size_t(row) * w + column]; }
  const Cell& at(int column, int row) const { return cells[std::size_t(row) * w + column]; }
  // Writes a cell if it lies on the grid.
  void put(int column, int row, Cell cell) {
    if (contains(column, row)) at(column, row) = cell;
  }
  void fill(Cell cell) { cells.assign(cells.size(), cell); }
  // The characters of one row (or part of it), as UTF-8, for tests.
  std::string rowText(int row, int column = 0, int count = -1) const;

 private:
  int w = 0, h = 0;
  std::vector<Cell> cells;
};

// What the kit needs from a display. Input arrives through platform/input.h:
// a backend installs the input pump when it starts, and reports mouse
// positions in cells of the logical screen.
class UiBackend {
 public:
  virtual ~UiBackend() = default;
  // Takes the display; false when it cannot (the kit then stops with a
  // fatal error).
  virtual bool start() = 0;
  // Why the last start failed, in a few words ("the terminal type \"xyz\"
  // is unknown"); empty when it cannot say.
  virtual std::string startFailure() const { return {}; }
  // Gives the display back: the terminal as it was, the program's screen
  // gone.
  virtual void stop() = 0;
  // Shows the logical screen.
  virtual void present(const CellGrid& grid) = 0;
  // Rows the display can give for a wanted logical height (text modes ask
  // for 25, 28 or 50); the kit uses what it gets.
  virtual int rowsFor(int wantedRows) = 0;
  // 0 standard font: frames and marks in the terminal's own line-drawing
  // set; 1 graphical font: the kit's Unicode glyphs as drawn.
  virtual void setFontMode(int mode) = 0;
  // Pointer mode 2 shows the terminal's own pointer; busy asks the terminal
  // for its busy shape where it has one.
  virtual void setPointer(int mode, bool busy) = 0;
  // Moves the text cursor; outside the screen hides it.
  virtual void setCursor(int column, int row) = 0;
  // See setNoticeWayOut in kit.h; a display without a notice ignores it.
  virtual void setNoticeWayOut(const std::vector<KeyCode>& /*keys*/, const std::string& /*hint*/) {}
  // Whether a pull-down menu is open on the screen about to be presented:
  // a terminal too small for the screen shows its top rows meanwhile, so
  // that the menus are a way back to a text mode that fits.
  virtual void setMenuOpen(bool /*open*/) {}
  // The kit waits for input and none came (WaitInput gave nothing). A
  // terminal just waits again; the headless backend ends or fails the test.
  virtual void noInput() {}
};
