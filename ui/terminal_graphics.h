// The 320x200 graphics screen on a text terminal, for while the kit has
// given the display up: the part of the frame buffer that is not black,
// centred. Where the terminal speaks a graphics protocol it is drawn in
// real pixels (libchafa encodes them), each frame pixel a square of the
// terminal's pixels, at the largest whole scale that fits (from the
// terminal's cell size). Elsewhere it is drawn exactly, in two fixed
// shades, at the largest whole scale that fits: one braille dot a pixel at
// 80x25, half blocks and then whole cells in larger terminals.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_buffer.h"
#include "ui/terminal_display.h"

enum class PictureMode {
  Symbols,     // braille and half blocks
  HalfBlocks,  // half blocks only: the Linux console's font has no braille
  Sixels,
  Kitty,
  Iterm2,
};

// What the terminal described by these "NAME=value" variables (TERM,
// TERM_PROGRAM, KITTY_WINDOW_ID...) can show. Inside tmux or screen, and on
// the Linux console: symbols. kitty and iTerm2 are found from chafa's
// terminal database; sixel from the terminal's own answer (AskForPictures)
// where it gave one, else from that database.
PictureMode DetectPictureMode(const std::vector<std::string>& environment,
                              std::optional<bool> sixels = std::nullopt);
// The same for the program's own environment.
PictureMode DetectPictureMode(std::optional<bool> sixels = std::nullopt);

// Why pictures are drawn in symbols even where the terminal shows real
// pixels: the library that draws them (libchafa) could not be loaded, and
// what to install. Empty when it was, or was not needed yet.
std::string PictureLibraryProblem();

// The bytes that move the terminal's cursor to (row, column), from 0.
std::string CursorTo(int row, int column);

// True inside tmux or screen, which show no pictures and answer for
// themselves: the terminal is not asked then.
bool InsideMultiplexer();

// Whether a primary device attributes answer ("ESC [ ? 63 ; 1 ; 4 c")
// lists sixel graphics (attribute 4).
bool AttributesListSixels(std::string_view answer);

// What a terminal said about pictures when asked.
struct PictureAnswers {
  // Whether its device attributes list sixel; none when it did not answer.
  std::optional<bool> sixels;
  // Its cell in pixels (the answer to CSI 16 t); 0 when it did not say.
  int cellWidth = 0, cellHeight = 0;
};
// Sends the two questions to the terminal on fd: its cell size (CSI 16 t)
// and its primary device attributes (CSI c).
void AskPictureQuestions(int fd);
// Takes one of the terminal's answers to them (the whole sequence, from its
// ESC) into answers: the attributes, or the cell size where it is sensible.
// False when the sequence answers neither.
bool TakePictureAnswer(std::string_view sequence, PictureAnswers& answers);
// Asks the terminal on fd (already without echo and line editing) for its
// cell size and its primary device attributes at once, and waits at most
// waitMs for the attributes. Terminals answer in order and nearly all
// answer the attributes, so their answer ends the wait, whether or not
// the cell size came before it. Bytes that are neither answer (keys typed
// meanwhile) are appended to typedAhead; nothing after the attributes is
// read, and no answer is left in the input.
PictureAnswers AskForPictures(int fd, int waitMs, std::string& typedAhead);
// What the controlling terminal says about pictures (whether it draws
// sixel, its cell size), asked as above, the terminal put in that state for
// the asking and back as it was afterwards; none without a terminal.
std::optional<PictureAnswers> AskTerminalForPictures(int waitMs);
// How long a terminal may take to answer: one that never does delays the
// first picture by no more.
constexpr int SixelAnswerWaitMs = 100;

struct PictureTarget {
  int columns = 80, rows = 25;
  // One cell's size in pixels, when the terminal tells; 0 when unknown.
  int cellWidth = 0, cellHeight = 0;
  // The row under the picture is kept free for a caption line.
  bool captionLine = false;
  ColourDepth depth = ColourDepth::Mono;
  bool unicode = false;
  PictureMode mode = PictureMode::Symbols;
  // False: draw over the picture already there (the next frame of a live
  // view, same size), which does not flicker as a clear does.
  bool clear = true;
};

// The cells a picture takes on the terminal, from 0.
struct PicturePlace {
  int left = 0, top = 0, columns = 0, rows = 0;
};

// The bytes that clear the terminal and draw the frame on it, centred, and
// where the picture lies (none for a frame that is all black, which draws
// nothing after the clear). In symbols the frame's light grey (colour 7)
// is the light shade and every other colour of the picture dark; in real
// pixels each frame pixel is a square of the same whole number of the
// terminal's pixels, as large as fits. The frame's caption is not drawn:
// the caller puts it on the row under the picture.
std::string FramePicture(const FrameBuffer& frame, const PictureTarget& target, PicturePlace* place = nullptr);
