// The LCD viewer's picture on a terminal: a known capture drawn into the
// frame buffer, turned into terminal bytes, and read back.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "capture/view_frame.h"
#include "platform/ui/terminal_graphics.h"
#include "tests/capture/terminal_screen.h"

namespace {

// Squares of 16x16 pixels, dark where the square's row and column add up
// to an even number: big enough to survive any reduction to the terminal.
std::array<std::uint8_t, LcdImageBytes> Checkerboard() {
  std::array<std::uint8_t, LcdImageBytes> image{};
  for (int y = 0; y < LcdHeight; ++y)
    for (int byte = 0; byte < 16; ++byte) image[y * 16 + byte] = (byte / 2 + y / 16) % 2 == 0 ? 0xFF : 0x00;
  return image;
}
bool CheckerDark(int x, int y) { return (x / 16 + y / 16) % 2 == 0; }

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

// The LCD pixels to look at in a scaled picture: the middle of every
// square and a point near each of its corners, away from its edges.
template <class Check>
void ForSamplePoints(Check check) {
  for (int sy = 0; sy < LcdHeight / 16; ++sy)
    for (int sx = 0; sx < LcdWidth / 16; ++sx)
      for (auto [dx, dy] : {std::pair{8, 8}, {4, 4}, {11, 4}, {4, 11}, {11, 11}}) check(sx * 16 + dx, sy * 16 + dy);
}

// In real pixels the LCD's pixels stay sharp: every sample shows the exact
// colour of its LCD pixel, and the border its own grey.
TEST(PixelPicture, SixelsShowTheLcdPixelForPixel) {
  const auto image = Checkerboard();
  PictureTarget target;
  target.cellWidth = 10;
  target.cellHeight = 20;
  target.mode = PictureMode::Sixels;
  const std::string bytes = FramePicture(ViewerFrame(LcdImage(image)), target);
  std::optional<SixelPicture> picture = DecodeSixel(bytes);
  ASSERT_TRUE(picture);
  // 80 columns of 10 pixels; the height that keeps 130:66.
  EXPECT_EQ(picture->width, 800);
  EXPECT_NEAR(picture->height, 800 * 66 / 130, 20);
  const int w = picture->width, h = picture->height;
  // Centred in the 25 rows, as many free above as below, the last row kept clear.
  const std::size_t sixel = bytes.find("\x1bP"), move = bytes.rfind("\x1b[", sixel);
  ASSERT_NE(move, std::string::npos);
  const int top = std::stoi(bytes.substr(move + 2)) - 1, high = (h + 19) / 20;
  EXPECT_LE(std::abs(top - (25 - top - high)), 1) << "rows above " << top << ", below " << 25 - top - high;
  EXPECT_LE(top + high, 24);
  auto pixel = [&](int x, int y) { return picture->at((x + 1) * w / 130 + w / 260, (y + 1) * h / 66 + h / 132); };
  // Sixel colours are given in percent.
  auto near = [](Shade seen, int grey) {
    return std::abs(seen.red - grey) <= 3 && seen.green == seen.red && seen.blue == seen.red;
  };
  ForSamplePoints([&](int x, int y) {
    EXPECT_TRUE(near(pixel(x, y), CheckerDark(x, y) ? 0 : 168)) << x << "," << y;
  });
  EXPECT_TRUE(near(picture->at(w / 2, 1), 227));  // the top border
  EXPECT_TRUE(near(picture->at(1, h / 2), 227));  // the left border
}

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
