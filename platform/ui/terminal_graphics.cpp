// The graphics screen, and the backend's input while the display is given
// up: raw key reading without ncurses.
#include "platform/ui/terminal_graphics.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "platform/ui/terminal_backend.h"
#include "platform/ui/terminal_signals.h"

namespace {

int Luma(Rgb c) { return 3 * c.red + 6 * c.green + c.blue; }

std::string Sgr(int fg, int bg, ColourDepth depth, bool bold) {
  auto ansi = [](int n, int normal, int bright) {
    return std::to_string(n < 8 ? normal + n : bright + n - 8);
  };
  if (depth == ColourDepth::Full)
    return "\x1b[0;38;5;" + std::to_string(fg) + ";48;5;" + std::to_string(bg) + "m";
  return std::string("\x1b[0;") + (bold ? "1;" : "") + ansi(fg, 30, 90) + ";" + ansi(bg, 40, 100) +
         "m";
}

}  // namespace

std::string FramePicture(const FrameBuffer& frame, int columns, int rows, ColourDepth depth,
                         bool unicode) {
  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  int x0 = FrameBuffer::Width, y0 = FrameBuffer::Height, x1 = -1, y1 = -1;
  for (int y = 0; y < FrameBuffer::Height; ++y)
    for (int x = 0; x < FrameBuffer::Width; ++x)
      if (frame.at(x, y) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0 || columns <= 0 || rows <= 0) return out;
  int width = x1 - x0 + 1, height = y1 - y0 + 1;
  int scale = 1;
  while ((width + scale - 1) / scale > columns || (height + 2 * scale - 1) / (2 * scale) > rows)
    ++scale;
  int cellsWide = (width + scale - 1) / scale, cellsHigh = (height + 2 * scale - 1) / (2 * scale);
  int left = (columns - cellsWide) / 2, top = (rows - cellsHigh) / 2;

  const auto& palette = DefaultVgaPalette();
  // A scaled-down block shows its darkest pixel, so that thin dark lines
  // (the LCD's text) survive.
  auto sample = [&](int cellX, int pixelY) -> Rgb {
    Rgb darkest = palette[0];
    int best = -1;
    for (int y = pixelY; y < std::min(pixelY + scale, y1 + 1); ++y)
      for (int x = x0 + cellX * scale; x < std::min(x0 + (cellX + 1) * scale, x1 + 1); ++x) {
        Rgb c = palette[frame.at(x, y)];
        if (best < 0 || Luma(c) < best) {
          best = Luma(c);
          darkest = c;
        }
      }
    return darkest;
  };

  std::string lastSgr;
  for (int cy = 0; cy < cellsHigh; ++cy) {
    out += "\x1b[" + std::to_string(top + cy + 1) + ";" + std::to_string(left + 1) + "H";
    for (int cx = 0; cx < cellsWide; ++cx) {
      int upperY = y0 + cy * 2 * scale;
      Rgb upper = sample(cx, upperY), lower = sample(cx, upperY + scale);
      std::string sgr, glyph = unicode ? "\u2580" : " ";
      if (depth == ColourDepth::Mono) {
        bool u = Luma(upper) >= 1275, l = Luma(lower) >= 1275;  // half of white
        sgr = "\x1b[0m";
        glyph = unicode ? (u && l ? "\u2588" : u ? "\u2580" : l ? "\u2584" : " ") : (u ? "#" : " ");
      } else if (depth == ColourDepth::Full) {
        sgr = Sgr(NearestXtermColour(upper), NearestXtermColour(unicode ? lower : upper), depth,
                  false);
      } else {
        CellLook look = LookFor(NearestDosColour(upper), NearestDosColour(unicode ? lower : upper),
                                depth);
        if (!unicode) look.fg = look.bg;
        sgr = Sgr(look.fg, look.bg, depth, look.bold);
      }
      if (sgr != lastSgr) out += sgr;
      lastSgr = sgr;
      out += glyph;
    }
  }
  out += "\x1b[0m";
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
  bytes += FramePicture(*frame, size.ws_col, size.ws_row, depth, unicode);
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
