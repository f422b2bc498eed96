// The backend while the kit has given the display up: keys read raw,
// without ncurses, and the graphics frame buffer drawn on the terminal.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "ui/terminal_backend.h"
#include "ui/terminal_painter.h"
#include "ui/terminal_signals.h"

namespace {
// What takes the graphics screen away: the picture cleared, the cursor back
// and the shell's screen shown again.
std::string GraphicsOffBytes() {
  return TerminalCapability("sgr0") + TerminalCapability("clear") + TerminalCapability("cnorm") + ShellScreenBytes();
}
}  // namespace

void TerminalBackend::enterRawKeys() {
  if (rawKeys || fd < 0) return;
  tcsetattr(fd, TCSADRAIN, &running_);
  rawKeys = true;
  ArmTerminalRestore(fd, original, running_, "", "");
}

void TerminalBackend::leaveRawKeys() {
  if (!rawKeys) return;
  if (graphicsShown) WriteTerminalBytes(fd, GraphicsOffBytes());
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
      WriteTerminalBytes(fd, GraphicsOffBytes());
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
  const bool sameSize = graphicsShown && size.ws_col == shownColumns && size.ws_row == shownRows;
  if (sameSize && frame->pixels == shownFrame.pixels && frame->caption == shownFrame.caption) return;
  std::string bytes;
  if (!graphicsShown) {
    bytes = TerminalCapability("smcup") + TerminalCapability("civis");
    std::string leave = "\x18" + TerminalCapability("sgr0") + TerminalCapability("cnorm") + ShellScreenBytes();
    ArmTerminalRestore(fd, original, running_, leave, "");
    graphicsShown = true;
  }
  PictureTarget target;
  target.mode = pictureMode();
  // Where the library that draws real pixels is missing, the caption row
  // says why the picture is drawn in symbols.
  std::string caption = frame->caption;
  if (const std::string problem = PictureLibraryProblem(); !problem.empty())
    caption = (caption.empty() ? "" : caption + " - ") + "drawn in text symbols: " + problem;
  target.columns = size.ws_col;
  target.rows = size.ws_row;
  target.captionLine = !caption.empty();
  // The cell size as the terminal has it now (a font changed since the
  // start shows here), else as it said when asked at the start.
  if (size.ws_xpixel && size.ws_ypixel) {
    target.cellWidth = size.ws_xpixel / size.ws_col;
    target.cellHeight = size.ws_ypixel / size.ws_row;
  } else {
    target.cellWidth = answered.cellWidth;
    target.cellHeight = answered.cellHeight;
  }
  target.depth = depth;
  target.unicode = unicode;
  // A new frame of the same size is drawn over the last one, and only the
  // caption changed needs no new picture at all.
  target.clear = !sameSize || frame->caption.empty() != shownFrame.caption.empty();
  if (target.clear || frame->pixels != shownFrame.pixels) {
    // The old caption goes first, since it may lie where the new picture
    // goes (the first picture after an empty frame): erased after, it
    // would take the picture's pixels in that row with it.
    if (!target.clear && captionRow >= 0) bytes += CursorTo(captionRow, 0) + "\x1b[0m\x1b[2K";
    bytes += FramePicture(*frame, target, &shownPlace);
  }
  if (!caption.empty()) {
    // On the row under the picture, from its left edge; over an empty
    // frame, in the middle.
    const std::string text = caption.substr(0, size.ws_col);
    int row = size.ws_row / 2, left = (size.ws_col - int(text.size())) / 2;
    if (shownPlace.rows > 0) {
      row = std::min(shownPlace.top + shownPlace.rows, size.ws_row - 1);
      left = std::min(shownPlace.left, size.ws_col - int(text.size()));
    }
    bytes += CursorTo(row, 0) + "\x1b[0m\x1b[2K" + CursorTo(row, std::max(0, left)) + text;
    captionRow = row;
  } else {
    captionRow = -1;
  }
  WriteTerminalBytes(fd, bytes);
  shownFrame = *frame;
  shownColumns = size.ws_col;
  shownRows = size.ws_row;
}

void TerminalBackend::pumpRaw(int timeoutMs) {
  // A link wait looks for a key at every status read, thousands of times a
  // second: a system call and a comparison of the whole frame each time
  // would slow the link (a live view's frames) itself. Such looks read the
  // terminal at most every 200 us, far quicker than any key, and compare
  // the frame at most every 20 ms.
  const auto now = std::chrono::steady_clock::now();
  if (timeoutMs == 0 && now - rawLooked < std::chrono::microseconds(200)) return;
  rawLooked = now;
  enterRawKeys();
  if (timeoutMs != 0 || now - graphicsLooked >= std::chrono::milliseconds(20)) {
    graphicsLooked = now;
    showGraphics();
  }
  // Never wait long, so that a frame drawn meanwhile is shown soon.
  readRawKeys(timeoutMs < 0 ? 100 : std::min(timeoutMs, 100));
}

void TerminalBackend::readRawKeys(int timeoutMs) {
  int wait = timeoutMs;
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
