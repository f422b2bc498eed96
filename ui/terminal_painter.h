// The part of the terminal display that goes through ncurses and its
// terminfo database: the painter of the logical screen and the terminal's
// capabilities. Apart from terminal_display.h, so that a program that only
// prints pictures on a terminal links without ncurses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/screen.h"
#include "ui/terminal_display.h"

// A string capability of the terminal in use ("clear", "smcup"...), as
// tputs sends it (padding such as "$<50>" is never written out), empty
// when it has none.
std::string TerminalCapability(const char* name);
// The bytes that give the shell its screen back: the main screen as the
// program found it where the terminal has an alternate screen (the lines
// printed before the program show again, as after less), else a cleared
// screen.
std::string ShellScreenBytes();
// Why the terminal type cannot be used ("the terminal type \"xyz\" is
// unknown"), empty when it can.
std::string TerminalTypeProblem(const char* type, int fd);

// Draws grids on the ncurses screen in use, keeping one colour pair per
// pair of colours used.
class TerminalPainter {
 public:
  // After (re)starting ncurses: forgets the colour pairs.
  void begin(ColourDepth depth, bool unicode);
  // Draws the grid (or the notice) and the desktop around it, moves the
  // cursor to (cursorColumn, cursorRow) of the grid or hides it, and sends
  // what changed to the terminal.
  void paint(const CellGrid& grid, int fontMode, const ScreenLayout& layout, int cursorColumn,
             int cursorRow);
  // A line the notice adds when a standard screen would fit (setNoticeWayOut).
  std::string noticeHint;

 private:
  int pairFor(const CellLook& look);
  // Whether the terminal cell holds this already; if not, notes that it
  // will (wide: it and the cell after it).
  bool unchanged(int y, int x, const Cell& cell, bool wide);
  // wide: the character takes this cell and the next.
  void putCell(int y, int x, const Cell& cell, int fontMode, bool wide = false);
  void paintNotice(int neededRows);

  ColourDepth depth = ColourDepth::Mono;
  bool unicode = false;
  std::map<int, int> pairs;  // fg * 256 + bg -> pair number
  int nextPair = 1;
  // What each cell of the terminal (row by row) was last given: the painter
  // is the only writer of the ncurses screen from one begin() to the next.
  struct Drawn {
    Cell cell;
    bool wide = false;
  };
  std::vector<Drawn> drawn;
  int drawnColumns = 0, drawnRows = 0;  // the terminal's size for drawn, 0 when nothing is known
  int drawnFont = -1;
};
