// The graphics screen as the bytes that draw it on a terminal, and what the
// terminal says it can draw. No ncurses here: ti85-link draws its captures
// with this alone.
#include "ui/terminal_graphics.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chafa.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/shared_library.h"
#include "ui/screen.h"

namespace {

// The functions of libchafa that draw pictures in real pixels and know the
// terminals, and glib's that frees what it prints. Loaded at their first
// use: a program that draws no picture on a terminal, or only symbols
// inside tmux, never loads them (nor glib and pcre2, which they bring).
struct Chafa {
  decltype(&chafa_term_db_get_default) term_db_get_default;
  decltype(&chafa_term_db_detect) term_db_detect;
  decltype(&chafa_term_db_get_fallback_info) term_db_get_fallback_info;
  decltype(&chafa_term_info_have_seq) term_info_have_seq;
  decltype(&chafa_term_info_unref) term_info_unref;
  decltype(&chafa_canvas_config_new) canvas_config_new;
  decltype(&chafa_canvas_config_set_geometry) canvas_config_set_geometry;
  decltype(&chafa_canvas_config_set_cell_geometry) canvas_config_set_cell_geometry;
  decltype(&chafa_canvas_config_set_dither_mode) canvas_config_set_dither_mode;
  decltype(&chafa_canvas_config_set_preprocessing_enabled) canvas_config_set_preprocessing_enabled;
  decltype(&chafa_canvas_config_set_pixel_mode) canvas_config_set_pixel_mode;
  decltype(&chafa_canvas_config_set_canvas_mode) canvas_config_set_canvas_mode;
  decltype(&chafa_canvas_config_unref) canvas_config_unref;
  decltype(&chafa_canvas_new) canvas_new;
  decltype(&chafa_canvas_draw_all_pixels) canvas_draw_all_pixels;
  decltype(&chafa_canvas_print) canvas_print;
  decltype(&chafa_canvas_unref) canvas_unref;
  decltype(&g_string_free) string_free;
};

constexpr const char* ChafaFile = "libchafa.so.0";

// Why the library is not there, once its loading failed.
std::string& ChafaProblem() {
  static std::string problem;
  return problem;
}

// The library, loaded at the first call; null when it cannot be.
const Chafa* LoadChafa() {
  static const Chafa* loaded = [] () -> const Chafa* {
    static Chafa chafa;
    void* library = OpenSharedLibrary(ChafaFile, "libchafa0", &ChafaProblem());
    if (!library) return nullptr;
    // glib's function is found through libchafa, which links it.
    if (FindFunction(library, "chafa_term_db_get_default", chafa.term_db_get_default) &&
        FindFunction(library, "chafa_term_db_detect", chafa.term_db_detect) &&
        FindFunction(library, "chafa_term_db_get_fallback_info", chafa.term_db_get_fallback_info) &&
        FindFunction(library, "chafa_term_info_have_seq", chafa.term_info_have_seq) &&
        FindFunction(library, "chafa_term_info_unref", chafa.term_info_unref) &&
        FindFunction(library, "chafa_canvas_config_new", chafa.canvas_config_new) &&
        FindFunction(library, "chafa_canvas_config_set_geometry", chafa.canvas_config_set_geometry) &&
        FindFunction(library, "chafa_canvas_config_set_cell_geometry", chafa.canvas_config_set_cell_geometry) &&
        FindFunction(library, "chafa_canvas_config_set_dither_mode", chafa.canvas_config_set_dither_mode) &&
        FindFunction(library, "chafa_canvas_config_set_preprocessing_enabled",
                     chafa.canvas_config_set_preprocessing_enabled) &&
        FindFunction(library, "chafa_canvas_config_set_pixel_mode", chafa.canvas_config_set_pixel_mode) &&
        FindFunction(library, "chafa_canvas_config_set_canvas_mode", chafa.canvas_config_set_canvas_mode) &&
        FindFunction(library, "chafa_canvas_config_unref", chafa.canvas_config_unref) &&
        FindFunction(library, "chafa_canvas_new", chafa.canvas_new) &&
        FindFunction(library, "chafa_canvas_draw_all_pixels", chafa.canvas_draw_all_pixels) &&
        FindFunction(library, "chafa_canvas_print", chafa.canvas_print) &&
        FindFunction(library, "chafa_canvas_unref", chafa.canvas_unref) &&
        FindFunction(library, "g_string_free", chafa.string_free))
      return &chafa;
    ChafaProblem() = std::string("the library ") + ChafaFile + " lacks a function it needs: install the package libchafa0";
    dlclose(library);
    return nullptr;
  }();
  return loaded;
}

// The part of the frame that is not black, with one palette colour per pixel.
struct Crop {
  int left = 0, top = 0, width = 0, height = 0;
};

Crop ContentOf(const FrameBuffer& frame) {
  int x0 = FrameBuffer::Width, y0 = FrameBuffer::Height, x1 = -1, y1 = -1;
  for (int y = 0; y < FrameBuffer::Height; ++y)
    for (int x = 0; x < FrameBuffer::Width; ++x)
      if (frame.at(x, y) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The crop enlarged (or reduced) to width x height RGBA pixels, each taken
// from the nearest frame pixel, so that the LCD's pixels stay sharp edged,
// at the top left of a canvas of canvasWidth x canvasHeight whose rest is
// transparent.
std::vector<std::uint8_t> ScaledRgba(const FrameBuffer& frame, const Crop& crop, int width, int height,
                                     int canvasWidth, int canvasHeight) {
  const auto& palette = DefaultVgaPalette();
  std::vector<std::uint8_t> out(std::size_t(canvasWidth) * std::size_t(canvasHeight) * 4, 0);
  for (int y = 0; y < std::min(height, canvasHeight); ++y) {
    const int fy = crop.top + y * crop.height / height;
    std::size_t at = std::size_t(y) * std::size_t(canvasWidth) * 4;
    for (int x = 0; x < std::min(width, canvasWidth); ++x) {
      const Rgb c = palette[frame.at(crop.left + x * crop.width / width, fy)];
      out[at++] = c.red;
      out[at++] = c.green;
      out[at++] = c.blue;
      out[at++] = 0xFF;
    }
  }
  return out;
}

bool PixelMode(PictureMode mode) {
  return mode == PictureMode::Sixels || mode == PictureMode::Kitty || mode == PictureMode::Iterm2;
}

// In symbols the picture has two shades, as the LCD has: the frame's light
// grey is light, every other colour of the picture (dark pixels, the
// border) dark. Nothing is guessed from colours in between.
constexpr std::uint8_t LightIndex = 7;

// The symbols a cell is cut into, as a grid of dots: braille 2x4, half
// blocks 1x2 (which show whole cells where both halves agree), and plain
// cells of one colour where the terminal has no Unicode.
enum class Dots { Braille, Halves, Cells };
int DotsWide(Dots dots) { return dots == Dots::Braille ? 2 : 1; }
int DotsHigh(Dots dots) { return dots == Dots::Braille ? 4 : dots == Dots::Halves ? 2 : 1; }

// How the picture lies on the terminal: its symbols, and its size in dots
// (a whole multiple of the crop's where it fits, so that every LCD pixel is
// the same block of dots).
struct SymbolLayout {
  Dots dots = Dots::Cells;
  int width = 0, height = 0;  // the picture in dots
  int columns = 0, rows = 0;  // the cells it takes
};

SymbolLayout Sized(Dots dots, int width, int height) {
  return {dots, width, height, (width + DotsWide(dots) - 1) / DotsWide(dots),
          (height + DotsHigh(dots) - 1) / DotsHigh(dots)};
}

// The largest whole scale that fits: a pixel k columns wide and k half
// rows high in half blocks (whole cells when k is even; a cell is about
// twice as high as wide, so pixels stay square); where not even one half
// block a pixel fits (80x25), one braille dot a pixel. A terminal without
// Unicode has whole cells only, two columns by one row a pixel. When
// nothing exact fits, the finest dots the terminal has, with the picture
// reduced as far as it must be and its shape kept.
SymbolLayout LayoutFor(const PictureTarget& target, const Crop& crop, int columns, int rows) {
  const bool braille = target.unicode && target.mode != PictureMode::HalfBlocks;
  if (target.unicode) {
    const int k = std::min(columns / crop.width, rows * 2 / crop.height);
    if (k >= 1) return Sized(Dots::Halves, crop.width * k, crop.height * k);
  } else {
    const int k = std::min(columns / (crop.width * 2), rows / crop.height);
    if (k >= 1) return Sized(Dots::Cells, crop.width * k * 2, crop.height * k);
  }
  if (braille) {
    SymbolLayout exact = Sized(Dots::Braille, crop.width, crop.height);
    if (exact.columns <= columns && exact.rows <= rows) return exact;
  }
  const Dots dots = braille ? Dots::Braille : target.unicode ? Dots::Halves : Dots::Cells;
  // Braille dots and half blocks are square, a whole cell twice as high as wide.
  const int aspect = dots == Dots::Cells ? 2 : 1;
  const int wide = columns * DotsWide(dots), high = rows * DotsHigh(dots);
  int width = wide, height = wide * crop.height / (crop.width * aspect);
  if (height > high) {
    height = high;
    width = std::max(1, high * crop.width * aspect / crop.height);
  }
  return Sized(dots, width, std::max(1, height));
}

// The fixed shades as SGR parameters: dark on light, or, without colours,
// the terminal's own two in reverse video (its background as the dark).
std::string ShadeSgr(const PictureTarget& target, bool darkForeground, bool darkBackground) {
  if (target.depth == ColourDepth::Mono) return darkBackground ? "\x1b[0m" : "\x1b[0;7m";
  // The 256-colour palette's own black and light grey, which themes leave
  // alone; with fewer colours, black and white (a light grey in most themes).
  const bool many = target.depth == ColourDepth::Full;
  auto colour = [&](bool foreground, bool dark) {
    if (many) return std::string(foreground ? "38;5;" : "48;5;") + (dark ? "16" : "248");
    return std::string(foreground ? "3" : "4") + (dark ? "0" : "7");
  };
  return "\x1b[0;" + colour(true, darkForeground) + ";" + colour(false, darkBackground) + "m";
}

// The picture in symbols, at (top, left) of the terminal: each dot is dark
// or light as the crop's pixel under it, dots beyond the picture in the
// last column or row of cells dark like the border.
std::string SymbolPicture(const FrameBuffer& frame, const Crop& crop, const SymbolLayout& layout,
                          const PictureTarget& target, int top, int left) {
  auto dark = [&](int dx, int dy) {
    if (dx >= layout.width || dy >= layout.height) return true;
    return frame.at(crop.left + dx * crop.width / layout.width, crop.top + dy * crop.height / layout.height) !=
           LightIndex;
  };
  // Braille dot bits, by dot row then column.
  static const int brailleBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  std::string out;
  for (int row = 0; row < layout.rows; ++row) {
    out += CursorTo(top + row, left);
    std::string shown;  // the shades in force in this row
    for (int column = 0; column < layout.columns; ++column) {
      const int x = column * DotsWide(layout.dots), y = row * DotsHigh(layout.dots);
      char32_t ch = U' ';
      bool darkCell = false;  // a cell all dark, shown as its background
      switch (layout.dots) {
        case Dots::Braille: {
          int bits = 0;
          for (int dy = 0; dy < 4; ++dy)
            for (int dx = 0; dx < 2; ++dx)
              if (dark(x + dx, y + dy)) bits |= brailleBit[dy][dx];
          ch = char32_t(0x2800 + bits);
          break;
        }
        case Dots::Halves: {
          const bool upper = dark(x, y), lower = dark(x, y + 1);
          darkCell = upper && lower;
          ch = upper == lower ? U' ' : upper ? U'\u2580' : U'\u2584';
          break;
        }
        case Dots::Cells: darkCell = dark(x, y); break;
      }
      const std::string sgr = ShadeSgr(target, true, darkCell);
      if (sgr != shown) out += shown = sgr;
      AppendUtf8(out, ch);
    }
  }
  return out + "\x1b[0m";
}

}  // namespace

PictureMode DetectPictureMode(const std::vector<std::string>& environment, std::optional<bool> sixels) {
  std::vector<gchar*> envp;
  for (const std::string& entry : environment) {
    std::string_view view = entry;
    if (view == "TERM=linux" || view.starts_with("TMUX=") || view.starts_with("STY=") ||
        view.starts_with("TERM=screen") || view.starts_with("TERM=tmux"))
      return view == "TERM=linux" ? PictureMode::HalfBlocks : PictureMode::Symbols;
    envp.push_back(const_cast<gchar*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  // Without the library nothing is drawn in real pixels.
  const Chafa* chafa = LoadChafa();
  if (!chafa) return PictureMode::Symbols;
  ChafaTermInfo* info = chafa->term_db_detect(chafa->term_db_get_default(), envp.data());
  PictureMode mode = PictureMode::Symbols;
  if (chafa->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    mode = PictureMode::Kitty;
  else if (chafa->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
    mode = PictureMode::Iterm2;
  else if (sixels)
    mode = *sixels ? PictureMode::Sixels : PictureMode::Symbols;
  else if (chafa->term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    mode = PictureMode::Sixels;
  chafa->term_info_unref(info);
  return mode;
}

PictureMode DetectPictureMode(std::optional<bool> sixels) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  return DetectPictureMode(environment, sixels);
}

std::string PictureLibraryProblem() { return ChafaProblem(); }

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

bool InsideMultiplexer() {
  const char* term = std::getenv("TERM");
  const std::string_view type = term ? term : "";
  return std::getenv("TMUX") || std::getenv("STY") || type.starts_with("screen") || type.starts_with("tmux");
}

bool AttributesListSixels(std::string_view answer) {
  if (!answer.starts_with("\x1b[?") || !answer.ends_with('c')) return false;
  std::string_view list = answer.substr(3, answer.size() - 4);
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(';'), list.size());
    if (list.substr(0, end) == "4") return true;
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

bool TakePictureAnswer(std::string_view sequence, PictureAnswers& answers) {
  if (sequence.starts_with("\x1b[?") && sequence.ends_with('c')) {
    answers.sixels = AttributesListSixels(sequence);
    return true;
  }
  // The cell size: "ESC [ 6 ; height ; width t", taken only when sensible.
  if (!sequence.starts_with("\x1b[6;") || !sequence.ends_with('t')) return false;
  const std::string numbers(sequence.substr(4));
  int height = 0, width = 0;
  char end = 0;
  if (std::sscanf(numbers.c_str(), "%d;%d%c", &height, &width, &end) == 3 && end == 't' && height > 0 && width > 0) {
    answers.cellWidth = width;
    answers.cellHeight = height;
  }
  return true;
}

void AskPictureQuestions(int fd) { WriteTerminalBytes(fd, "\x1b[16t\x1b[c"); }

PictureAnswers AskForPictures(int fd, int waitMs, std::string& typedAhead) {
  AskPictureQuestions(fd);
  PictureAnswers answers;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::string held;  // a control sequence that may be an answer
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, int(left)) <= 0) break;
    char byte;
    // One byte at a time, so that nothing after the answer is taken.
    const ssize_t got = read(fd, &byte, 1);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) break;
    held += byte;
    if (std::string_view("\x1b[").starts_with(held)) continue;  // perhaps an answer's start
    if (!held.starts_with("\x1b[")) {
      typedAhead += held;
      held.clear();
      continue;
    }
    if (byte < 0x40 || byte > 0x7E) continue;  // the sequence goes on
    if (!TakePictureAnswer(held, answers)) typedAhead += held;
    held.clear();
    if (answers.sixels) return answers;
  }
  typedAhead += held;
  return answers;
}

std::optional<PictureAnswers> AskTerminalForPictures(int waitMs) {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<PictureAnswers> answer;
  termios before{};
  if (tcgetattr(fd, &before) == 0) {
    termios quiet = before;
    quiet.c_lflag &= ~tcflag_t(ICANON | ECHO);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &quiet) == 0) {
      std::string typedAhead;
      answer = AskForPictures(fd, waitMs, typedAhead);
      tcsetattr(fd, TCSANOW, &before);
    }
  }
  close(fd);
  return answer;
}

namespace {

// The picture in real pixels, in `rows` rows from the top of the terminal
// at most: each frame pixel a square of k x k of the terminal's pixels, k
// the largest whole number that fits, so that no pixel is wider than
// another (or, in a terminal too small for one pixel each, reduced with
// its shape kept). Where it lies goes to `at`.
std::string PixelPicture(const Chafa* chafa, const FrameBuffer& frame, const Crop& crop, const PictureTarget& target,
                         int rows, PicturePlace& at) {
  int cellWidth = target.cellWidth, cellHeight = target.cellHeight;
  if (cellWidth <= 0 || cellHeight <= 0) {
    cellWidth = 10;  // a common cell, twice as high as wide
    cellHeight = 20;
  }
  const int roomWidth = target.columns * cellWidth, roomHeight = rows * cellHeight;
  const int k = std::min(roomWidth / crop.width, roomHeight / crop.height);
  int width = crop.width * k, height = crop.height * k;
  if (k < 1) {
    width = roomWidth;
    height = std::max(1, roomWidth * crop.height / crop.width);
    if (height > roomHeight) {
      height = roomHeight;
      width = std::max(1, roomHeight * crop.width / crop.height);
    }
  }
  at.columns = (width + cellWidth - 1) / cellWidth;
  at.rows = (height + cellHeight - 1) / cellHeight;
  at.left = (target.columns - at.columns) / 2;
  // Centred with the caption line under it, but clear of the last row.
  at.top = std::max(0, std::min((target.rows - (target.captionLine ? 1 : 0) - at.rows) / 2, rows - at.rows));

  // A sixel picture needs no whole cells: given one cell the picture's
  // size, chafa encodes exactly its pixels. kitty and iTerm2 fit a picture
  // to the cells they are told, so those get whole cells, the rest of
  // them transparent.
  const bool sixels = target.mode == PictureMode::Sixels;
  const int canvasColumns = sixels ? 1 : at.columns, canvasRows = sixels ? 1 : at.rows;
  const int canvasCellWidth = sixels ? width : cellWidth, canvasCellHeight = sixels ? height : cellHeight;
  const int canvasWidth = canvasColumns * canvasCellWidth, canvasHeight = canvasRows * canvasCellHeight;

  ChafaCanvasConfig* config = chafa->canvas_config_new();
  chafa->canvas_config_set_geometry(config, canvasColumns, canvasRows);
  chafa->canvas_config_set_cell_geometry(config, canvasCellWidth, canvasCellHeight);
  chafa->canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa->canvas_config_set_preprocessing_enabled(config, FALSE);
  chafa->canvas_config_set_pixel_mode(config, sixels                               ? CHAFA_PIXEL_MODE_SIXELS
                                             : target.mode == PictureMode::Kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                                 : CHAFA_PIXEL_MODE_ITERM2);
  chafa->canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
  ChafaCanvas* canvas = chafa->canvas_new(config);
  std::vector<std::uint8_t> rgba = ScaledRgba(frame, crop, width, height, canvasWidth, canvasHeight);
  chafa->canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), canvasWidth, canvasHeight,
                               canvasWidth * 4);
  ChafaTermInfo* info = chafa->term_db_get_fallback_info(chafa->term_db_get_default());
  GString* printed = chafa->canvas_print(canvas, info);

  std::string out = CursorTo(at.top, at.left);
  out.append(printed->str, printed->len);
  out += "\x1b[0m";

  chafa->string_free(printed, TRUE);
  chafa->term_info_unref(info);
  chafa->canvas_unref(canvas);
  chafa->canvas_config_unref(config);
  return out;
}

}  // namespace

std::string FramePicture(const FrameBuffer& frame, const PictureTarget& target, PicturePlace* place) {
  // Kitty keeps its pictures through a clear of the text: delete them too.
  std::string out = target.mode == PictureMode::Kitty ? "\x1b_Ga=d\x1b\\" : "";
  out += target.clear ? "\x1b[0m\x1b[H\x1b[2J" : "\x1b[0m";
  if (place) *place = {};
  const Crop crop = ContentOf(frame);
  // Real pixels need the library; without it the picture is drawn in symbols.
  const Chafa* chafa = PixelMode(target.mode) ? LoadChafa() : nullptr;
  const bool pixels = chafa != nullptr;
  const int caption = target.captionLine ? 1 : 0;
  // A picture in the last row could make the terminal scroll; a caption
  // line may take that row.
  const int rows = pixels ? target.rows - 1 : target.rows - caption;
  if (crop.width == 0 || target.columns <= 0 || rows <= 0) return out;

  PicturePlace at;
  if (pixels) {
    out += PixelPicture(chafa, frame, crop, target, rows, at);
  } else {
    const SymbolLayout layout = LayoutFor(target, crop, target.columns, rows);
    at = {(target.columns - layout.columns) / 2, (rows - layout.rows) / 2, layout.columns, layout.rows};
    out += SymbolPicture(frame, crop, layout, target, at.top, at.left);
  }
  if (place) *place = at;
  return out;
}
