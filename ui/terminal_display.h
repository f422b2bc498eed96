// How the logical screen lands on the terminal: the 16 DOS colours on
// terminals of every colour depth, the glyphs of both font modes, where the
// logical screen sits inside a larger terminal, and the notice for a
// terminal that is too small. Nothing here needs ncurses; the painter
// (terminal_painter.h) draws a grid with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_buffer.h"
#include "platform/input.h"
#include "ui/screen.h"

enum class ColourDepth { Mono, Eight, Sixteen, Full };
ColourDepth DepthForColours(int colours);

// The VGA text palette.
Rgb DosRgb(std::uint8_t colour);
// The xterm-256 colour (16..255, the fixed cube and grey ramp) nearest to a
// DOS colour; the first 16 are left alone since users retheme them.
int XtermColour(std::uint8_t colour);
int NearestXtermColour(Rgb colour);
// The DOS colour nearest to a colour.
std::uint8_t NearestDosColour(Rgb colour);
// The ANSI colour number (0..15) of a DOS colour: DOS counts blue, green,
// red; ANSI red, green, blue.
int AnsiColour(std::uint8_t colour);

// How one cell's DOS colours look on a terminal: its colour numbers (-1 on
// a monochrome terminal) and attributes.
struct CellLook {
  int fg = -1, bg = -1;
  bool bold = false, reverse = false, underline = false;
  bool operator==(const CellLook&) const = default;
};
// On eight colours every text keeps at least MinimumContrast of lightness
// (0..2550) against its background: colours that would not are replaced.
// ch is the cell's character: a black block element (a button's shadow) is
// a shape, not text, and stays black.
CellLook LookFor(std::uint8_t fg, std::uint8_t bg, ColourDepth depth, char32_t ch = U' ');
constexpr int MinimumContrast = 900;
// How light an ANSI colour (8..15 the bright ones, shown for bold text)
// looks on the common eight-colour palette, 0..2550.
int AnsiLuma(int ansi);

// What to draw for a cell's character. With lineDrawing set, ch is the
// letter of the terminal's line-drawing set (ncurses' acs letters: 'q'
// horizontal line, 'l' upper left corner, 'a' checker board...).
struct Glyph {
  char32_t ch;
  bool lineDrawing = false;
  bool operator==(const Glyph&) const = default;
};
// Font mode 1 on a Unicode terminal draws the kit's glyphs as they are;
// font mode 0 (or a terminal without Unicode) draws frames, shades and
// arrows from the line-drawing set and marks as ASCII.
Glyph GlyphFor(char32_t ch, int fontMode, bool unicode);

// Where the logical screen's top-left cell lands (centred; the desktop
// shows around it). tooSmall: in a terminal smaller than the screen only
// the notice is drawn; the 80x25 screen fits in 24 rows, its last row (the
// desktop's, and a shadow) cut off.
struct ScreenLayout {
  int left = 0, top = 0;
  bool tooSmall = false;
};
ScreenLayout LayoutFor(int terminalColumns, int terminalRows, int width, int height);
// The terminal rows a screen of that height needs.
int NeededRows(int height);
// A mouse event in terminal cells moved into the logical screen. Presses,
// moves and wheel turns outside it are dropped; drags and releases are
// kept, clamped to its edge, so a drag that leaves the screen still ends.
std::optional<MouseEvent> MouseOnScreen(MouseEvent event, const ScreenLayout& layout, int width,
                                        int height);
// The lines shown instead of the screen in a too small terminal, with the
// rows the screen needs (25, or more in a taller text mode).
std::vector<std::string> SmallWindowNotice(int terminalColumns, int terminalRows, int neededRows);
// Whether an 80x25 screen fits this terminal: a notice then comes from a
// taller text mode, and the way back to 25 rows helps.
bool StandardScreenFits(int terminalColumns, int terminalRows);
// Whether the terminal takes xterm's pointer shape request (OSC 22), from
// its type and xterm's XTERM_VERSION ("XTerm(367)"): xterm from patch 367
// and foot. Others are not asked, since some complain (kitty logs an
// unknown OSC code) and many programs claim to be xterm.
bool TakesPointerShapes(std::string_view term, std::string_view xtermVersion);

// Writes all bytes to the terminal, going on after interrupted writes.
void WriteTerminalBytes(int fd, std::string_view bytes);
