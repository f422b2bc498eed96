// The graphics screen, and the backend's input while the display is given
// up: raw key reading without ncurses.
#include "platform/ui/terminal_graphics.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chafa.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/ui/terminal_backend.h"
#include "platform/ui/terminal_signals.h"

namespace {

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

// The crop enlarged (or reduced) to width x height RGBA pixels in blocks of
// blockWidth x blockHeight, each block one colour taken from the nearest
// frame pixel: the LCD's pixels stay sharp edged, and a symbol's dots or
// quarters each show one LCD pixel whatever chafa's scaler would make of it.
std::vector<std::uint8_t> ScaledRgba(const FrameBuffer& frame, const Crop& crop, int width, int height,
                                     int blockWidth, int blockHeight) {
  const auto& palette = DefaultVgaPalette();
  const int blocksWide = width / blockWidth, blocksHigh = height / blockHeight;
  std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    int fy = crop.top + y / blockHeight * crop.height / blocksHigh;
    for (int x = 0; x < width; ++x) {
      Rgb c = palette[frame.at(crop.left + x / blockWidth * crop.width / blocksWide, fy)];
      out[at++] = c.red;
      out[at++] = c.green;
      out[at++] = c.blue;
      out[at++] = 0xFF;
    }
  }
  return out;
}

ChafaCanvasMode CanvasModeFor(ColourDepth depth) {
  switch (depth) {
    // The 16 ANSI colours are left out where the terminal has more, since
    // users retheme them.
    case ColourDepth::Full: return CHAFA_CANVAS_MODE_INDEXED_240;
    case ColourDepth::Sixteen: return CHAFA_CANVAS_MODE_INDEXED_16;
    case ColourDepth::Eight: return CHAFA_CANVAS_MODE_INDEXED_8;
    case ColourDepth::Mono: break;
  }
  return CHAFA_CANVAS_MODE_FGBG;
}

bool PixelMode(PictureMode mode) {
  return mode == PictureMode::Sixels || mode == PictureMode::Kitty || mode == PictureMode::Iterm2;
}

// Chafa chooses each cell's symbol from 8x8 work pixels. Where the terminal
// is large enough to give every LCD pixel a quarter of a cell, block
// symbols; in smaller ones (80x25) braille, whose 2x4 dots a cell still
// resolve every pixel, so that the LCD's text stays legible. The Linux
// console's font has half blocks only; a terminal without Unicode gets
// coloured spaces and ASCII.
struct SymbolSet {
  ChafaSymbolTags tags;
  int dotWidth, dotHeight;  // work pixels per dot
};

SymbolSet SymbolsFor(const PictureTarget& target, const Crop& crop, int columns, int rows) {
  if (!target.unicode) return {ChafaSymbolTags(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_ASCII), 1, 1};
  const int blocks = CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID | CHAFA_SYMBOL_TAG_HALF;
  if (target.mode == PictureMode::HalfBlocks) return {ChafaSymbolTags(blocks), 8, 4};
  if (columns * 2 >= crop.width && rows * 2 >= crop.height)
    return {ChafaSymbolTags(blocks | CHAFA_SYMBOL_TAG_QUAD), 4, 4};
  return {CHAFA_SYMBOL_TAG_BRAILLE, 4, 2};
}

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

}  // namespace

PictureMode DetectPictureMode(const std::vector<std::string>& environment) {
  std::vector<gchar*> envp;
  for (const std::string& entry : environment) {
    std::string_view view = entry;
    if (view == "TERM=linux" || view.starts_with("TMUX=") || view.starts_with("STY=") ||
        view.starts_with("TERM=screen") || view.starts_with("TERM=tmux"))
      return view == "TERM=linux" ? PictureMode::HalfBlocks : PictureMode::Symbols;
    envp.push_back(const_cast<gchar*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  ChafaTermInfo* info = chafa_term_db_detect(chafa_term_db_get_default(), envp.data());
  PictureMode mode = PictureMode::Symbols;
  if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1))
    mode = PictureMode::Kitty;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE))
    mode = PictureMode::Iterm2;
  else if (chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS))
    mode = PictureMode::Sixels;
  chafa_term_info_unref(info);
  return mode;
}

PictureMode DetectPictureMode() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) environment.emplace_back(*entry);
  return DetectPictureMode(environment);
}

std::string FramePicture(const FrameBuffer& frame, const PictureTarget& target) {
  // Kitty keeps its pictures through a clear of the text: delete them too.
  std::string out = target.mode == PictureMode::Kitty ? "\x1b_Ga=d\x1b\\" : "";
  out += "\x1b[0m\x1b[H\x1b[2J";
  const Crop crop = ContentOf(frame);
  // A picture in the last row could make the terminal scroll.
  const int rows = PixelMode(target.mode) ? target.rows - 1 : target.rows;
  if (crop.width == 0 || target.columns <= 0 || rows <= 0) return out;

  const bool pixels = PixelMode(target.mode);
  int cellWidth = target.cellWidth, cellHeight = target.cellHeight;
  if (cellWidth <= 0 || cellHeight <= 0) {
    cellWidth = 10;  // a common cell, twice as high as wide
    cellHeight = 20;
  }
  int columns = target.columns, height = rows;
  chafa_calc_canvas_geometry(crop.width, crop.height, &columns, &height,
                             float(cellWidth) / float(cellHeight), TRUE, FALSE);

  ChafaCanvasConfig* config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(config, columns, height);
  chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
  int workWidth = columns * 8, workHeight = height * 8, dotWidth = 1, dotHeight = 1;
  if (pixels) {
    chafa_canvas_config_set_pixel_mode(config, target.mode == PictureMode::Sixels ? CHAFA_PIXEL_MODE_SIXELS
                                               : target.mode == PictureMode::Kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                                   : CHAFA_PIXEL_MODE_ITERM2);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_cell_geometry(config, cellWidth, cellHeight);
    workWidth = columns * cellWidth;
    workHeight = height * cellHeight;
  } else {
    chafa_canvas_config_set_canvas_mode(config, CanvasModeFor(target.depth));
    const SymbolSet set = SymbolsFor(target, crop, columns, height);
    dotWidth = set.dotWidth;
    dotHeight = set.dotHeight;
    ChafaSymbolMap* symbols = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(symbols, set.tags);
    chafa_canvas_config_set_symbol_map(config, symbols);
    chafa_symbol_map_unref(symbols);
  }
  ChafaCanvas* canvas = chafa_canvas_new(config);
  std::vector<std::uint8_t> rgba = ScaledRgba(frame, crop, workWidth, workHeight, dotWidth, dotHeight);
  chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), workWidth, workHeight,
                               workWidth * 4);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  GString* printed = chafa_canvas_print(canvas, info);
  std::string_view text(printed->str, printed->len);

  const int top = (rows - height) / 2, left = (target.columns - columns) / 2;
  if (pixels) {
    out += CursorTo(top, left);
    out += text;
  } else {
    // One line of cells per row, each placed where the centred picture has it.
    int row = 0;
    for (std::size_t begin = 0; begin <= text.size() && row < height; ++row) {
      std::size_t end = text.find('\n', begin);
      if (end == std::string_view::npos) end = text.size();
      out += CursorTo(top + row, left);
      out += text.substr(begin, end - begin);
      begin = end + 1;
    }
  }
  out += "\x1b[0m";

  g_string_free(printed, TRUE);
  chafa_term_info_unref(info);
  chafa_canvas_unref(canvas);
  chafa_canvas_config_unref(config);
  return out;
}

void TerminalBackend::enterRawKeys() {
  if (rawKeys || fd < 0) return;
  tcsetattr(fd, TCSADRAIN, &running_);
  rawKeys = true;
  ArmTerminalRestore(fd, original, running_, "", "");
}

void TerminalBackend::leaveRawKeys() {
  if (!rawKeys) return;
  if (graphicsShown)
    WriteTerminalBytes(fd, TerminalCapability("sgr0") + TerminalCapability("clear") + TerminalCapability("cnorm") +
                     TerminalCapability("rmcup"));
  graphicsShown = false;
  tcsetattr(fd, TCSADRAIN, &original);
  DisarmTerminalRestore();
  rawKeys = false;
}

void TerminalBackend::showGraphics() {
  const FrameBuffer* frame = graphicsSource ? graphicsSource() : nullptr;
  bool wanted = frame && frame->mode == 0x13;
  if (!wanted) {
    if (graphicsShown) {
      WriteTerminalBytes(fd, TerminalCapability("sgr0") + TerminalCapability("clear") + TerminalCapability("cnorm") +
                       TerminalCapability("rmcup") + TerminalCapability("clear"));
      graphicsShown = false;
      ArmTerminalRestore(fd, original, running_, "", "");
    }
    return;
  }
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    size.ws_col = 80;
    size.ws_row = 25;
  }
  if (graphicsShown && frame->pixels == shownFrame.pixels && size.ws_col == shownColumns &&
      size.ws_row == shownRows)
    return;
  std::string bytes;
  if (!graphicsShown) {
    bytes = TerminalCapability("smcup") + TerminalCapability("civis");
    std::string leave = "\x18" + TerminalCapability("sgr0") + TerminalCapability("cnorm") + TerminalCapability("rmcup") +
                        TerminalCapability("clear");
    ArmTerminalRestore(fd, original, running_, leave, "");
    graphicsShown = true;
  }
  PictureTarget target;
  target.columns = size.ws_col;
  target.rows = size.ws_row;
  if (size.ws_xpixel && size.ws_ypixel) {
    target.cellWidth = size.ws_xpixel / size.ws_col;
    target.cellHeight = size.ws_ypixel / size.ws_row;
  }
  target.depth = depth;
  target.unicode = unicode;
  target.mode = DetectPictureMode();
  bytes += FramePicture(*frame, target);
  WriteTerminalBytes(fd, bytes);
  shownFrame = *frame;
  shownColumns = size.ws_col;
  shownRows = size.ws_row;
}

void TerminalBackend::pumpRaw(int timeoutMs) {
  enterRawKeys();
  showGraphics();
  // Never wait long, so that a frame drawn meanwhile is shown soon.
  int wait = timeoutMs < 0 ? 100 : std::min(timeoutMs, 100);
  for (int rounds = 0; rounds < 64; ++rounds) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, wait) <= 0) {
      if (decoder.pending()) decoder.flush();
      break;
    }
    unsigned char bytes[64];
    ssize_t count = read(fd, bytes, sizeof bytes);
    if (count <= 0) {
      endIfHungUp();  // ready but nothing to read: perhaps hung up
      break;
    }
    for (ssize_t i = 0; i < count; ++i) decoder.feedCharacter(bytes[i]);
    wait = decoder.pending() ? EscapeDelayMs : 0;
  }
  deliver();
}
