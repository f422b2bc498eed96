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

// The LCD pixels to look at: the middle of every square and a point near
// each of its corners, well away from the square's edges.
template <class Check>
void ForSamplePoints(Check check) {
  for (int sy = 0; sy < LcdHeight / 16; ++sy)
    for (int sx = 0; sx < LcdWidth / 16; ++sx)
      for (auto [dx, dy] : {std::pair{8, 8}, {4, 4}, {11, 4}, {4, 11}, {11, 11}}) check(sx * 16 + dx, sy * 16 + dy);
}

struct SymbolCase {
  const char* name;
  ColourDepth depth;
  PictureMode mode;
  int columns = 80, rows = 25;
};

struct SymbolPicture : ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolPicture, IsDarkWhereTheLcdIsDark) {
  const auto image = Checkerboard();
  PictureTarget target;
  target.depth = GetParam().depth;
  target.unicode = true;
  target.mode = GetParam().mode;
  target.columns = GetParam().columns;
  target.rows = GetParam().rows;
  std::string bytes = FramePicture(ViewerFrame(LcdImage(image)), target);
  TerminalScreen screen(target.columns, target.rows);
  screen.feed(bytes);
  std::vector<int> box = screen.written();  // the 130x66 picture: LCD and border
  ASSERT_GT(box[2], 0) << bytes;
  ForSamplePoints([&](int x, int y) {
    // The middle of the LCD pixel, in cells from the picture's corner.
    double cx = (x + 1.5) * box[2] / 130, cy = (y + 1.5) * box[3] / 66;
    std::optional<Shade> seen = screen.colourAt(box[0] + int(cx), box[1] + int(cy), cx - int(cx), cy - int(cy));
    ASSERT_TRUE(seen) << "not a symbol at cell " << box[0] + int(cx) << "," << box[1] + int(cy);
    if (CheckerDark(x, y))
      EXPECT_LT(seen->luma(), 60) << "LCD pixel " << x << "," << y;
    else
      EXPECT_GT(seen->luma(), 120) << "LCD pixel " << x << "," << y;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, SymbolPicture,
    ::testing::Values(SymbolCase{"Colours256", ColourDepth::Full, PictureMode::Symbols},
                      SymbolCase{"Colours16", ColourDepth::Sixteen, PictureMode::Symbols},
                      SymbolCase{"Colours8", ColourDepth::Eight, PictureMode::Symbols},
                      SymbolCase{"Monochrome", ColourDepth::Mono, PictureMode::Symbols},
                      SymbolCase{"LinuxConsole", ColourDepth::Sixteen, PictureMode::HalfBlocks},
                      // A quarter of a cell for every LCD pixel: block symbols.
                      SymbolCase{"LargeTerminal", ColourDepth::Full, PictureMode::Symbols, 140, 40}),
    [](const auto& info) { return std::string(info.param.name); });

// In real pixels the LCD's pixels stay sharp: every sample shows the exact
// colour of its LCD pixel, and the border its own grey.
TEST(PixelPicture, SixelsShowTheLcdPixelForPixel) {
  const auto image = Checkerboard();
  PictureTarget target;
  target.cellWidth = 10;
  target.cellHeight = 20;
  target.mode = PictureMode::Sixels;
  std::optional<SixelPicture> picture = DecodeSixel(FramePicture(ViewerFrame(LcdImage(image)), target));
  ASSERT_TRUE(picture);
  // 80 columns of 10 pixels; the height that keeps 130:66.
  EXPECT_EQ(picture->width, 800);
  EXPECT_NEAR(picture->height, 800 * 66 / 130, 20);
  const int w = picture->width, h = picture->height;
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

// The picture fills as much of the terminal as keeps its 130:66 shape
// (cells twice as high as wide), centred; a new size gives a new picture.
TEST(SymbolPicture, FillsTheTerminalKeepingItsShape) {
  const auto image = Checkerboard();
  const FrameBuffer frame = ViewerFrame(LcdImage(image));
  struct Size {
    int columns, rows, left, top, width, height;
  };
  for (Size size : {Size{80, 25, 0, 2, 80, 20}, Size{100, 25, 0, 0, 98, 25}, Size{200, 60, 0, 5, 200, 51},
                    Size{40, 10, 0, 0, 39, 10}}) {
    PictureTarget target;
    target.columns = size.columns;
    target.rows = size.rows;
    target.depth = ColourDepth::Full;
    target.unicode = true;
    TerminalScreen screen(size.columns, size.rows);
    screen.feed(FramePicture(frame, target));
    std::vector<int> box = screen.written();
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    EXPECT_NEAR(box[2], size.width, 1);
    EXPECT_NEAR(box[3], size.height, 1);
    EXPECT_NEAR(box[0], (size.columns - box[2]) / 2, 1);
    EXPECT_NEAR(box[1], (size.rows - box[3]) / 2, 1);
  }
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
