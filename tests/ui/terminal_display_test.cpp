// The terminal backend's colours, glyphs, layout and graphics picture,
// without a terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ui/headless_backend.h"
#include "ui/terminal_display.h"
#include "ui/terminal_graphics.h"

namespace {

TEST(TerminalDisplay, DosColoursOnEveryColourDepth) {
  // Worked out by hand from the xterm-256 cube (0, 95, 135, 175, 215, 255)
  // and grey ramp (8 + 10n): DOS 0xAA is nearest 175, 0x55 nearest 95, and
  // the DOS greys land on the ramp.
  const int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(XtermColour(std::uint8_t(c)), xterm[c]) << "DOS colour " << c;
    EXPECT_EQ(AnsiColour(std::uint8_t(c)), ansi[c]) << "DOS colour " << c;
  }
  EXPECT_EQ(LookFor(Colour::Black, Colour::LightBlue, ColourDepth::Full), (CellLook{16, 63}));
  EXPECT_EQ(LookFor(Colour::White, Colour::LightBlue, ColourDepth::Sixteen), (CellLook{15, 12}));
  // Eight colours: bright text is bold, a bright background loses its
  // brightness, and black text on it turns white.
  EXPECT_EQ(LookFor(Colour::White, Colour::LightBlue, ColourDepth::Eight),
            (CellLook{7, 4, true, false}));
  EXPECT_EQ(LookFor(Colour::Black, Colour::LightBlue, ColourDepth::Eight),
            (CellLook{7, 4, true, false}));
  EXPECT_EQ(LookFor(Colour::Black, Colour::LightGrey, ColourDepth::Eight),
            (CellLook{0, 7, false, false}));
  EXPECT_EQ(LookFor(Colour::LightGrey, Colour::DarkGrey, ColourDepth::Eight),
            (CellLook{7, 0, false, false}));
}

// xterm's eight colours as they show, bold text in the bright ones.
int ShownLuma(int ansi, bool bold) {
  static const int rgb[16][3] = {{0, 0, 0},       {205, 0, 0},   {0, 205, 0},   {205, 205, 0},
                                 {0, 0, 238},     {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                 {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {92, 92, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  const int* c = rgb[ansi + (bold ? 8 : 0)];
  return (3 * c[0] + 6 * c[1] + c[2]) / 10;
}

// With eight colours every text stands out from its background (white
// dialog titles on light grey vanished); hot letters stay apart from the
// text beside them; sixteen colours keep their look.
TEST(TerminalDisplay, EightColoursKeepEveryTextReadable) {
  for (int fg = 0; fg < 16; ++fg)
    for (int bg = 0; bg < 16; ++bg) {
      if (fg == bg) continue;
      const CellLook look = LookFor(std::uint8_t(fg), std::uint8_t(bg), ColourDepth::Eight);
      ASSERT_LT(look.fg, 8);
      ASSERT_LT(look.bg, 8);
      EXPECT_GE(std::abs(ShownLuma(look.fg, look.bold) - ShownLuma(look.bg, false)), 90)
          << "DOS colour " << fg << " on " << bg;
    }
  struct Case {
    std::uint8_t fg, bg;
    CellLook look;
  };
  for (const Case& c : {Case{Colour::White, Colour::LightGrey, {0, 7}},  // a dialog's title and frame
                        Case{Colour::Yellow, Colour::LightGrey, {1, 7}},  // a hot letter: red
                        Case{Colour::Red, Colour::Green, {7, 2, true}},   // the menu highlight's hot letter
                        Case{Colour::White, Colour::Blue, {7, 4, true}},  // readable already: as it was
                        Case{Colour::Yellow, Colour::Blue, {3, 4, true}},
                        Case{Colour::DarkGrey, Colour::LightGrey, {0, 7, true}}})  // disabled: grey
    EXPECT_EQ(LookFor(c.fg, c.bg, ColourDepth::Eight), c.look) << int(c.fg) << " on " << int(c.bg);
  EXPECT_EQ(LookFor(Colour::White, Colour::LightGrey, ColourDepth::Sixteen), (CellLook{15, 7}));
  EXPECT_EQ(LookFor(Colour::White, Colour::LightGrey, ColourDepth::Full), (CellLook{231, 248}));
}

// A button's shadow is black half blocks on the window's colour: on every
// depth it stays black, where black text on the same blue turns white.
TEST(TerminalDisplay, ButtonShadowsStayDark) {
  HeadlessUi ui;
  UiWindow window(9, 1, 1, 30, 8, "Box", false, false, false);
  UiPushButton button(window, 4, 3, 10, "~OK");
  openWindow(window);
  const CellGrid& grid = ui.refresh();
  int shadows = 0;
  for (int y = 0; y < grid.height(); ++y)
    for (int x = 0; x < grid.width(); ++x) {
      const Cell& cell = grid.at(x, y);
      if (cell.ch != U'\u2580' && cell.ch != U'\u2584') continue;
      ++shadows;
      EXPECT_EQ(LookFor(cell.fg, cell.bg, ColourDepth::Eight, cell.ch), (CellLook{0, 4})) << x << "," << y;
      EXPECT_EQ(LookFor(cell.fg, cell.bg, ColourDepth::Sixteen, cell.ch), (CellLook{0, 12}));
      EXPECT_EQ(LookFor(cell.fg, cell.bg, ColourDepth::Full, cell.ch), (CellLook{16, 63}));
    }
  EXPECT_EQ(shadows, 11);  // one beside the face, ten under it
  EXPECT_EQ(LookFor(Colour::Black, Colour::LightBlue, ColourDepth::Eight, U'x'), (CellLook{7, 4, true}));
  closeWindow(window);
}

TEST(TerminalDisplay, PointerShapesOnlyWhereTheTerminalTakesThem) {
  struct Case {
    const char* term;
    const char* version;
    bool takes;
  };
  for (const Case& c : {Case{"xterm", "XTerm(379)", true}, Case{"xterm-256color", "XTerm(367)", true},
                        Case{"xterm", "XTerm(366)", false}, Case{"xterm-256color", "", false},  // VTE, Konsole...
                        Case{"xterm-kitty", "", false}, Case{"xterm-kitty", "XTerm(379)", false},
                        Case{"foot", "", true}, Case{"foot-extra", "", true}, Case{"rxvt-unicode-256color", "", false},
                        Case{"mlterm", "", false}})
    EXPECT_EQ(TakesPointerShapes(c.term, c.version), c.takes) << c.term << " " << c.version;
}

TEST(TerminalDisplay, MonochromeStaysReadable) {
  // Black text on light blue (descriptions, menus) is reversed; white text
  // on a window is bold; the desktop is plain.
  EXPECT_EQ(LookFor(Colour::Black, Colour::LightBlue, ColourDepth::Mono),
            (CellLook{-1, -1, false, true}));
  EXPECT_EQ(LookFor(Colour::White, Colour::LightBlue, ColourDepth::Mono),
            (CellLook{-1, -1, true, false}));
  EXPECT_EQ(LookFor(Colour::LightGrey, Colour::DarkGrey, ColourDepth::Mono),
            (CellLook{-1, -1, false, false}));
  // In a reversed menu or dialog, what must stand out looks different from
  // everything shown beside it: the menu's highlight, disabled items and hot
  // letters; the list's selection, focused or not.
  struct Look {
    const char* what;
    std::uint8_t fg, bg;
  };
  const std::vector<std::vector<Look>> together = {
      {{"menu text", Colour::Black, Colour::LightGrey},
       {"menu highlight", Colour::Black, Colour::Green},
       {"disabled item", Colour::DarkGrey, Colour::LightGrey},
       {"hot letter", Colour::Red, Colour::LightGrey}},
      {{"dialog text", Colour::Black, Colour::LightGrey},
       {"list selection", Colour::White, Colour::Blue}},
      {{"dialog text", Colour::Black, Colour::LightGrey},
       {"unfocused selection", Colour::Black, Colour::Cyan}},
  };
  for (const auto& group : together) {
    for (const Look& a : group) {
      for (const Look& b : group) {
        if (&a < &b) {
          EXPECT_NE(LookFor(a.fg, a.bg, ColourDepth::Mono), LookFor(b.fg, b.bg, ColourDepth::Mono))
              << a.what << " and " << b.what;
        }
      }
    }
  }
  EXPECT_EQ(DepthForColours(-1), ColourDepth::Mono);
  EXPECT_EQ(DepthForColours(8), ColourDepth::Eight);
  EXPECT_EQ(DepthForColours(16), ColourDepth::Sixteen);
  EXPECT_EQ(DepthForColours(256), ColourDepth::Full);
}

TEST(TerminalDisplay, FontModesDrawFramesAndMarksDifferently) {
  struct Case {
    char32_t ch;
    Glyph standard;  // font mode 0
  };
  const Case cases[] = {
      {U'═', {'q', true}}, {U'║', {'x', true}}, {U'╔', {'l', true}}, {U'╝', {'j', true}},
      {U'┌', {'l', true}}, {U'┤', {'u', true}}, {U'╦', {'w', true}}, {U'╬', {'n', true}},
      {U'╭', {'l', true}}, {U'▒', {'a', true}}, {U'█', {'0', true}}, {U'▲', {'-', true}},
      {U'✓', {'x'}},       {U'●', {'*'}},       {U'A', {'A'}},       {U'\t', {' '}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlyphFor(c.ch, 0, true), c.standard) << std::uint32_t(c.ch);
    // Without Unicode the graphical font falls back to the standard one.
    EXPECT_EQ(GlyphFor(c.ch, 1, false), c.standard) << std::uint32_t(c.ch);
  }
  EXPECT_EQ(GlyphFor(U'╔', 1, true), Glyph{U'╔'});
  EXPECT_EQ(GlyphFor(U'✓', 1, true), Glyph{U'✓'});
  // Other text keeps its letters where the terminal can show them.
  EXPECT_EQ(GlyphFor(U'é', 0, true), Glyph{U'é'});
  EXPECT_EQ(GlyphFor(U'é', 0, false), Glyph{U'?'});
}

TEST(TerminalDisplay, LogicalScreenIsCentredAndMouseFollowsIt) {
  ScreenLayout big = LayoutFor(100, 30, 80, 25);
  EXPECT_EQ(big.left, 10);
  EXPECT_EQ(big.top, 2);
  EXPECT_FALSE(big.tooSmall);
  ScreenLayout exact = LayoutFor(80, 25, 80, 25);
  EXPECT_EQ(exact.left, 0);
  EXPECT_EQ(exact.top, 0);
  EXPECT_TRUE(LayoutFor(79, 40, 80, 25).tooSmall);
  EXPECT_TRUE(LayoutFor(120, 23, 80, 25).tooSmall);
  ScreenLayout common = LayoutFor(80, 24, 80, 25);  // most terminals' size: only the last row is cut
  EXPECT_FALSE(common.tooSmall);
  EXPECT_EQ(common.top, 0);
  // A taller text mode needs a taller terminal, and the notice says how tall.
  EXPECT_TRUE(LayoutFor(80, 49, 80, 50).tooSmall);
  EXPECT_FALSE(LayoutFor(80, 50, 80, 50).tooSmall);
  EXPECT_EQ(SmallWindowNotice(80, 25, 50)[2], "80 columns by 50 rows");
  EXPECT_EQ(SmallWindowNotice(80, 25, 50)[3], "(it has 80 by 25).");

  auto at = [&](MouseEvent::Action action, int column, int row) {
    return MouseOnScreen({action, 1, column, row}, big, 80, 25);
  };
  std::optional<MouseEvent> inside = at(MouseEvent::Press, 30, 10);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->column, 20);
  EXPECT_EQ(inside->row, 8);
  EXPECT_FALSE(at(MouseEvent::Press, 9, 10));    // on the desktop left of the screen
  EXPECT_FALSE(at(MouseEvent::WheelUp, 50, 29));  // below it
  // A drag or release off the screen still arrives, at the edge.
  std::optional<MouseEvent> drag = at(MouseEvent::Drag, 95, 0);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->column, 79);
  EXPECT_EQ(drag->row, 0);
  EXPECT_TRUE(at(MouseEvent::Release, 0, 29));
  EXPECT_FALSE(MouseOnScreen({MouseEvent::Press, 1, 5, 5}, LayoutFor(70, 20, 80, 25), 80, 25));
}

}  // namespace
