// The LCD viewer's picture on a terminal: a known capture drawn into the
// frame buffer, turned into terminal bytes, and read back.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "capture/view_frame.h"
#include "tests/capture/terminal_screen.h"
#include "ui/terminal_graphics.h"

namespace {

FrameBuffer ViewerFrame(LcdImage image) {
  FrameBuffer frame;
  frame.setMode(0x13);
  DrawCapture(image, [&frame](int x, int y, std::uint8_t colour) { frame.put(x, y, colour); });
  return frame;
}

// Every pixel its own: a pseudo-random picture with a one-pixel
// checkerboard over its top left, so that a pixel lost, doubled or moved
// by one shows.
std::array<std::uint8_t, LcdImageBytes> Speckled() {
  std::array<std::uint8_t, LcdImageBytes> image{};
  std::uint32_t state = 2463534242u;
  for (std::uint8_t& byte : image) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    byte = std::uint8_t(state);
  }
  for (int y = 0; y < 16; ++y)
    for (int byte = 0; byte < 4; ++byte) image[y * 16 + byte] = y % 2 ? 0x55 : 0xAA;
  return image;
}

// The bordered picture as it should show: 130x66, the border dark.
bool ShownDark(LcdImage image, int x, int y) {
  if (x == 0 || y == 0 || x == LcdWidth + 1 || y == LcdHeight + 1) return true;
  return LcdPixelDark(image, x - 1, y - 1);
}

// The screen read back at the finest resolution a cell has: 2x4 dots, as
// braille; a half or quarter block covers 1x2 of them, a whole cell all.
struct DotScreen {
  int width = 0, height = 0;
  std::vector<Shade> dots;
  Shade at(int x, int y) const { return dots[std::size_t(y) * width + x]; }
};

std::optional<DotScreen> DotsOf(const TerminalScreen& screen, const std::vector<int>& box) {
  DotScreen out{box[2] * 2, box[3] * 4, {}};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      std::optional<Shade> shade =
          screen.colourAt(box[0] + x / 2, box[1] + y / 4, (x % 2 + 0.5) / 2, (y % 4 + 0.5) / 4);
      if (!shade) return std::nullopt;
      out.dots.push_back(*shade);
    }
  return out;
}

struct SymbolCase {
  const char* name;
  int columns, rows;
  ColourDepth depth = ColourDepth::Full;
  PictureMode mode = PictureMode::Symbols;
  bool unicode = true;
  bool braille;      // the picture's symbols: braille, else blocks
  int dotsAPixel;    // the side of one LCD pixel in braille dots
};

struct SymbolPicture : ::testing::TestWithParam<SymbolCase> {};

// Decoded dot for dot, the terminal shows the bordered LCD at a whole
// scale, every pixel one square of dots in one of two fixed shades, and
// centred.
TEST_P(SymbolPicture, ShowsEveryPixelExactly) {
  const SymbolCase& c = GetParam();
  const auto image = Speckled();
  PictureTarget target;
  target.columns = c.columns;
  target.rows = c.rows;
  target.depth = c.depth;
  target.unicode = c.unicode;
  target.mode = c.mode;
  const std::string bytes = FramePicture(ViewerFrame(LcdImage(image)), target);
  TerminalScreen screen(c.columns, c.rows);
  screen.feed(bytes);
  const std::vector<int> box = screen.written();
  const int side = c.dotsAPixel, width = 130 * side, height = 66 * side;
  ASSERT_GE(box[2] * 2, width);
  ASSERT_GE(box[3] * 4, height);
  EXPECT_LT(box[2] * 2 - width, 2);
  EXPECT_LT(box[3] * 4 - height, 4);
  EXPECT_NEAR(box[0], (c.columns - box[2]) / 2, 1);
  EXPECT_NEAR(box[1], (c.rows - box[3]) / 2, 1);
  for (int y = box[1]; y < box[1] + box[3]; ++y)
    for (int x = box[0]; x < box[0] + box[2]; ++x) {
      const char32_t ch = screen.at(x, y).ch;
      EXPECT_EQ(ch >= 0x2800 && ch <= 0x28FF, c.braille) << "cell " << x << "," << y;
    }
  std::optional<DotScreen> dots = DotsOf(screen, box);
  ASSERT_TRUE(dots) << "a cell that is neither braille nor a block";
  const Shade dark = dots->at(0, 0), light = dots->at(2 * side, side);  // the border; LCD pixel 1,0
  EXPECT_LT(dark.luma(), 40);
  EXPECT_GT(light.luma(), 150);
  EXPECT_EQ(light.red, light.blue);  // a grey, not a colour guessed between the two
  int wrong = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Shade want = ShownDark(LcdImage(image), x / side, y / side) ? dark : light;
      if (!(dots->at(x, y) == want) && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x / side << "," << y / side << " (dot " << x << "," << y << ")";
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, SymbolPicture,
    ::testing::Values(
        // One braille dot a pixel: 65x17 cells.
        SymbolCase{"Colours256At80x25", 80, 25, ColourDepth::Full, PictureMode::Symbols, true, true, 1},
        SymbolCase{"Colours8At80x24", 80, 24, ColourDepth::Eight, PictureMode::Symbols, true, true, 1},
        SymbolCase{"Colours16InTmuxAt80x24", 80, 23, ColourDepth::Sixteen, PictureMode::Symbols, true, true, 1},
        SymbolCase{"MonochromeAt80x25", 80, 25, ColourDepth::Mono, PictureMode::Symbols, true, true, 1},
        SymbolCase{"JustBigEnough", 65, 17, ColourDepth::Full, PictureMode::Symbols, true, true, 1},
        SymbolCase{"AlmostHalfBlocks", 129, 40, ColourDepth::Full, PictureMode::Symbols, true, true, 1},
        // A pixel a half block: 130x33 cells.
        SymbolCase{"HalfBlocksAt130x33", 130, 33, ColourDepth::Full, PictureMode::Symbols, true, false, 2},
        SymbolCase{"HalfBlocksAt200x72", 200, 72, ColourDepth::Eight, PictureMode::Symbols, true, false, 2},
        SymbolCase{"LinuxConsoleAt240x67", 240, 67, ColourDepth::Sixteen, PictureMode::HalfBlocks, true, false,
                   2},
        // Two columns by one row a pixel, whole cells; then three half blocks.
        SymbolCase{"WholeCellsAt270x70", 270, 70, ColourDepth::Full, PictureMode::Symbols, true, false, 4},
        SymbolCase{"ThreeHalvesAt400x100", 400, 100, ColourDepth::Sixteen, PictureMode::Symbols, true, false, 6},
        SymbolCase{"NoUnicodeAt270x70", 270, 70, ColourDepth::Eight, PictureMode::Symbols, false, false, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Too small for one dot a pixel, or without the symbols for it: the whole
// picture still shows, reduced, in its shape and in the two shades.
TEST(SymbolPicture, ReducedWhereNothingExactFits) {
  const auto image = Speckled();
  const FrameBuffer frame = ViewerFrame(LcdImage(image));
  struct Size {
    int columns, rows;
    PictureMode mode;
    bool unicode;
  };
  for (Size size : {Size{40, 10, PictureMode::Symbols, true}, Size{80, 25, PictureMode::HalfBlocks, true},
                    Size{80, 25, PictureMode::Symbols, false}}) {
    PictureTarget target;
    target.columns = size.columns;
    target.rows = size.rows;
    target.depth = ColourDepth::Full;
    target.unicode = size.unicode;
    target.mode = size.mode;
    TerminalScreen screen(size.columns, size.rows);
    screen.feed(FramePicture(frame, target));
    const std::vector<int> box = screen.written();
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    ASSERT_GT(box[2], 0);
    EXPECT_TRUE(box[2] == size.columns || box[3] == size.rows);
    // Cells twice as high as wide: 130:66 is about 4:1 in cells.
    EXPECT_NEAR(double(box[2]) / box[3], 130.0 / 66 * 2, 0.6);
    std::optional<DotScreen> dots = DotsOf(screen, box);
    ASSERT_TRUE(dots);
    for (const Shade& shade : dots->dots) EXPECT_TRUE(shade.luma() < 40 || shade.luma() > 150);
  }
}

// A picture in real pixels as the terminal shows it: its pixels (as
// decoded, transparent ones marked) and where it starts.
struct ShownPixels {
  int width = 0, height = 0;
  std::vector<std::optional<Shade>> pixels;  // none: transparent
  int top = -1, left = -1;                   // its first cell
  int columns = 0, rows = 0;                 // kitty's cells, as it was told
};

std::optional<ShownPixels> PixelsOf(const std::string& bytes, PictureMode mode) {
  ShownPixels shown;
  const std::size_t start = bytes.find(mode == PictureMode::Sixels ? "\x1bP" : "\x1b_Ga=T");
  if (start == std::string::npos) return std::nullopt;
  TerminalScreen screen(400, 200);
  screen.feed(bytes.substr(0, start));
  shown.top = screen.cursorRow();
  shown.left = screen.cursorColumn();
  if (mode == PictureMode::Sixels) {
    std::optional<SixelPicture> sixel = DecodeSixel(bytes);
    if (!sixel) return std::nullopt;
    shown.width = sixel->width;
    shown.height = sixel->height;
    shown.pixels.assign(sixel->pixels.begin(), sixel->pixels.end());
    return shown;
  }
  std::optional<KittyPicture> kitty = DecodeKitty(bytes);
  if (!kitty) return std::nullopt;
  shown.width = kitty->width;
  shown.height = kitty->height;
  shown.columns = kitty->columns;
  shown.rows = kitty->rows;
  shown.pixels = kitty->pixels;
  return shown;
}

struct PixelCase {
  const char* name;
  PictureMode mode;
  int columns, rows, cellWidth, cellHeight;
  bool caption;
  int scale;  // terminal pixels a side of one LCD pixel
};

struct PixelPicture : ::testing::TestWithParam<PixelCase> {};

// In real pixels every LCD pixel is the same square of the terminal's
// pixels, as large as fits, with no pixel of a colour between dark and
// light (a picture stretched by a fraction has some pixels wider than
// others, and grey fringes where they are blended); the picture is centred
// clear of the last row, with room for its caption under it. kitty is told
// whole cells, whose pixels beyond the picture are transparent.
TEST_P(PixelPicture, EveryLcdPixelIsTheSameWholeSquare) {
  const PixelCase& c = GetParam();
  const auto image = Speckled();
  PictureTarget target;
  target.columns = c.columns;
  target.rows = c.rows;
  target.cellWidth = c.cellWidth;
  target.cellHeight = c.cellHeight;
  target.captionLine = c.caption;
  target.mode = c.mode;
  PicturePlace place;
  const std::string bytes = FramePicture(ViewerFrame(LcdImage(image)), target, &place);
  std::optional<ShownPixels> shown = PixelsOf(bytes, c.mode);
  ASSERT_TRUE(shown);
  const int k = c.scale, width = 130 * k, height = 66 * k;
  const int columns = (width + c.cellWidth - 1) / c.cellWidth, rows = (height + c.cellHeight - 1) / c.cellHeight;
  if (c.mode == PictureMode::Sixels) {
    EXPECT_EQ(shown->width, width);
    EXPECT_EQ(shown->height, height);
  } else {
    EXPECT_EQ(shown->columns, columns);
    EXPECT_EQ(shown->rows, rows);
    EXPECT_EQ(shown->width, columns * c.cellWidth);
    EXPECT_EQ(shown->height, rows * c.cellHeight);
  }
  EXPECT_EQ(place.columns, columns);
  EXPECT_EQ(place.rows, rows);
  EXPECT_EQ(shown->top, place.top);
  EXPECT_EQ(shown->left, place.left);
  EXPECT_EQ(place.left, (c.columns - columns) / 2);
  const int free = c.rows - rows - (c.caption ? 1 : 0);
  EXPECT_LE(std::abs(place.top - (free - place.top)), 1) << "rows above " << place.top;
  EXPECT_LE(place.top + rows, c.rows - 1);

  // Sixel colours are given in percent.
  auto near = [](Shade seen, int grey) {
    return std::abs(seen.red - grey) <= 3 && seen.green == seen.red && seen.blue == seen.red;
  };
  int wrong = 0;
  for (int y = 0; y < shown->height; ++y)
    for (int x = 0; x < shown->width; ++x) {
      const std::optional<Shade>& seen = shown->pixels[std::size_t(y) * shown->width + x];
      bool right;
      if (x >= width || y >= height) {
        right = !seen;
      } else {
        const int px = x / k, py = y / k;
        const bool border = px == 0 || py == 0 || px == 129 || py == 65;
        right = seen && near(*seen, border ? 227 : ShownDark(LcdImage(image), px, py) ? 0 : 168);
      }
      if (!right && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, PixelPicture,
    ::testing::Values(
        // xterm -ti vt340's 6x13 cells: 3 at 80x25 (not 3.7), 5 at 120x40.
        PixelCase{"Xterm80x25", PictureMode::Sixels, 80, 25, 6, 13, false, 3},
        PixelCase{"Xterm120x40WithCaption", PictureMode::Sixels, 120, 40, 6, 13, true, 5},
        PixelCase{"Mlterm80x25", PictureMode::Sixels, 80, 25, 10, 19, true, 6},
        PixelCase{"Cells10x20", PictureMode::Sixels, 80, 25, 10, 20, false, 6},
        PixelCase{"Kitty80x25", PictureMode::Kitty, 80, 25, 9, 18, true, 5},
        PixelCase{"Kitty200x50", PictureMode::Kitty, 200, 50, 9, 18, false, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SymbolPicture, AnAllBlackFrameOnlyClears) {
  FrameBuffer frame;
  frame.setMode(0x13);
  EXPECT_EQ(FramePicture(frame, PictureTarget{}), "\x1b[0m\x1b[H\x1b[2J");
}

TEST(PictureModes, FollowTheTerminalInUse) {
  struct Case {
    std::vector<std::string> environment;
    PictureMode mode;
  };
  for (const Case& c : std::vector<Case>{
           {{"TERM=xterm-256color"}, PictureMode::Symbols},
           {{"TERM=xterm-kitty"}, PictureMode::Kitty},
           {{"TERM=foot"}, PictureMode::Sixels},
           {{"TERM=mlterm"}, PictureMode::Sixels},
           {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, PictureMode::Iterm2},
           {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, PictureMode::Sixels},
           // tmux passes no pictures on, whatever the terminal around it speaks.
           {{"TERM=tmux-256color"}, PictureMode::Symbols},
           {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"}, PictureMode::Symbols},
           {{"TERM=screen-256color", "TERM_PROGRAM=WezTerm"}, PictureMode::Symbols},
           {{"TERM=linux"}, PictureMode::HalfBlocks},
       }) {
    EXPECT_EQ(DetectPictureMode(c.environment), c.mode) << c.environment[0];
  }
}

}  // namespace
