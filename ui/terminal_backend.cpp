#include "ui/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "ui/kit.h"
#include "ui/terminal_signals.h"

namespace {

constexpr std::string_view MouseOff = "\x1b[?1003l\x1b[?1002l\x1b[?1006l\x1b[?1000l";
// Alt+key as ESC and the key (xterm's metaSendsEscape), the terminal's own
// setting saved first and put back at the end; never xterm's eight-bit
// meta input, where Alt+O arrives as "ï". Not for kitty, which always
// sends Alt that way and logs the request as an error.
constexpr std::string_view AltSendsEscape = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view AltAsBefore = "\x1b[?1036r";
constexpr std::string_view BusyShape = "\x1b]22;watch\x1b\\";
constexpr std::string_view NormalShape = "\x1b]22;left_ptr\x1b\\";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The kit's frames and marks are Unicode; ncursesw draws them only in a
// UTF-8 locale, which nearly every terminal speaks today.
bool ChooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name)) return true;
  return false;
}

}  // namespace

TerminalBackend::~TerminalBackend() {
  stop();
  leaveRawKeys();
  SetInputPump({});
}

bool TerminalBackend::start() {
  if (running) return true;
  leaveRawKeys();
  if (!term) {
    failure.clear();
    unicode = ChooseUtf8Locale();
    const char* type = std::getenv("TERM");
    if (!type || !*type) {
      failure = "TERM does not name the terminal type";
      return false;
    }
    fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      failure = std::string("there is no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")";
      return false;
    }
    if (tcgetattr(fd, &original) != 0 || !(tty = fdopen(fd, "r+"))) {
      failure = std::string("the terminal cannot be set up (") + std::strerror(errno) + ")";
      close(fd);
      fd = -1;
      return false;
    }
    // Asked first so that the reason can be told: newterm says nothing.
    failure = TerminalTypeProblem(type, fd);
    if (failure.empty()) {
      term = newterm(type, tty, tty);
      if (!term) failure = "the terminal type \"" + std::string(type) + "\" cannot be used";
    }
    if (term && TerminalCapability("cup").empty()) {
      // A terminal that cannot place the cursor (TERM=dumb) cannot show a
      // full-screen program.
      failure = "the terminal \"" + std::string(type) + "\" cannot place the cursor";
      endwin();
      delscreen(term);
      term = nullptr;
    }
    if (!term) {
      tcsetattr(fd, TCSADRAIN, &original);
      std::fclose(tty);
      tty = nullptr;
      fd = -1;
      return false;
    }
    std::string_view name = type;
    bool multiplexed = std::getenv("TMUX") || std::getenv("STY");
    xtermMouse = StartsWith(TerminalCapability("kmous"), "\x1b[");
    const char* xtermVersion = std::getenv("XTERM_VERSION");
    kitty = name.find("kitty") != std::string_view::npos || std::getenv("KITTY_WINDOW_ID");
    pointerShapes = !multiplexed && TakesPointerShapes(name, xtermVersion ? xtermVersion : "");
    canResize = !multiplexed && StartsWith(name, "xterm") && std::getenv("XTERM_VERSION");
    userRows = LINES;
    userColumns = COLS;
  }
  set_term(term);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(EscapeDelayMs);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  // No flow control, no signal or literal-next keys: Ctrl+S, Ctrl+Q,
  // Ctrl+C, Ctrl+Z and Ctrl+V arrive as keys; Enter stays 13, Ctrl+J 10.
  tcgetattr(fd, &running_);
  running_.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP);
  running_.c_lflag &= ~(ISIG | IEXTEN | ICANON | ECHO);
  tcsetattr(fd, TCSADRAIN, &running_);
  def_prog_mode();
  if (!picturesAsked) {
    // Once: what the terminal says it draws decides sixel pictures, and its
    // cell size their scale. Nothing waits for the answer here: it comes in
    // with the keys, which the first pictures wait for if they must.
    picturesAsked = true;
    if (!InsideMultiplexer()) {
      AskPictureQuestions(fd);
      answersDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(sixelWaitMs);
    }
  }

  depth = ColourDepth::Mono;
  if (has_colors() && start_color() == OK) depth = DepthForColours(COLORS);
  painter.begin(depth, unicode);
  if (xtermMouse) {
    // The key decoder reads xterm's mouse reports itself: ncurses takes
    // motion without a button for a press of button 1, and no press it
    // did not see can be told from one it did.
    keyok(KEY_MOUSE, FALSE);
  } else {
    mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr);
    mouseinterval(0);  // presses and releases as they come, no clicks made of them
  }

  // The terminal may have changed size while it was given back.
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      is_term_resized(size.ws_row, size.ws_col))
    resize_term(size.ws_row, size.ws_col);

  running = true;
  SetInputPump([this](int timeoutMs) { pump(timeoutMs); });
  clearok(curscr, TRUE);
  redraw();  // ncurses takes the screen here
  std::string bytes = altOnBytes() + mouseOnBytes();
  if (busy && pointerShapes) bytes += BusyShape;
  writeTerminal(bytes);
  armRestore();
  return true;
}

void TerminalBackend::stop() {
  leaveRawKeys();
  if (!running) return;
  if (!TerminalRestoreArmed()) {
    // An exit path (atexit at exit()) has already given the terminal back;
    // drawing now would only leave traces on the shell's screen.
    running = false;
    return;
  }
  std::string bytes = altBackBytes();
  if (xtermMouse) bytes += MouseOff;
  if (busy && pointerShapes) bytes += NormalShape;
  if (sizeRequested) {
    bytes += "\x1b[8;" + std::to_string(userRows) + ";" + std::to_string(userColumns) + "t";
    sizeRequested = false;
  }
  requestedFor = 0;
  mousemask(0, nullptr);
  writeTerminal(bytes);
  running = false;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  curs_set(1);
  wnoutrefresh(stdscr);
  doupdate();
  endwin();  // leaves the alternate screen (rmcup)
  DisarmTerminalRestore();
  tcsetattr(fd, TCSADRAIN, &original);
  // Without an alternate screen the program's screen would stay behind.
  if (TerminalCapability("rmcup").empty()) WriteTerminalBytes(fd, TerminalCapability("clear"));
}

void TerminalBackend::present(const CellGrid& grid) {
  last = grid;
  redraw();
}

int TerminalBackend::rowsFor(int wanted) {
  if (!running) return wanted;
  if (canResize && requestedFor != wanted) {
    // Ask once per text mode; the terminal answers with a resize, which
    // arrives as a Resize event and makes the kit ask again.
    requestedFor = wanted;
    int rows = std::max(wanted, userRows), columns = std::max(80, userColumns);
    if (LINES != rows || COLS != columns) {
      writeTerminal("\x1b[8;" + std::to_string(rows) + ";" + std::to_string(columns) + "t");
      sizeRequested = rows != userRows || columns != userColumns;
    }
  }
  // A terminal that stays smaller shows the notice with the rows needed
  // until the user makes it large enough.
  return wanted;
}

void TerminalBackend::setFontMode(int mode) {
  fontMode = mode;
  redraw();
}

void TerminalBackend::setPointer(int mode, bool newBusy) {
  bool trackingChanged = (mode == 2) != (pointerMode == 2);
  bool busyChanged = newBusy != busy;
  pointerMode = mode;
  busy = newBusy;
  if (!running) return;
  std::string bytes;
  if (trackingChanged) bytes += mouseTrackingBytes();
  if (busyChanged && pointerShapes) bytes += busy ? BusyShape : NormalShape;
  writeTerminal(bytes);
  armRestore();
}

void TerminalBackend::setCursor(int column, int row) {
  cursorColumn = column;
  cursorRow = row;
  redraw();
}

void TerminalBackend::setNoticeWayOut(const std::vector<KeyCode>& keys, const std::string& hint) {
  noticeWayOut = keys;
  painter.noticeHint = hint;
  redraw();
}

void TerminalBackend::setGraphicsSource(std::function<const FrameBuffer*()> source) {
  graphicsSource = std::move(source);
}

PictureMode TerminalBackend::pictureMode() {
  awaitAnswers();
  return DetectPictureMode(answered.sixels);
}

const PictureAnswers& TerminalBackend::answers() {
  awaitAnswers();
  return answered;
}

void TerminalBackend::awaitAnswers() {
  using Clock = std::chrono::steady_clock;
  while (!answered.sixels && fd >= 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(answersDue - Clock::now()).count();
    if (left <= 0) return;
    if (running) {
      pumpCurses(int(left));
    } else {
      readRawKeys(int(left));
    }
  }
}

int TerminalBackend::terminalColumns() const { return term ? COLS : 0; }
int TerminalBackend::terminalRows() const { return term ? LINES : 0; }

ScreenLayout TerminalBackend::layout() const {
  ScreenLayout layout = LayoutFor(COLS, LINES, last.width(), last.height());
  if (layout.tooSmall && menuOpen && StandardScreenFits(COLS, LINES)) {
    layout.tooSmall = false;
    layout.top = 0;
  }
  return layout;
}

void TerminalBackend::redraw() {
  if (!running) return;
  ScreenLayout now = layout();
  noticeShown = now.tooSmall;
  painter.paint(last, fontMode, now, cursorColumn, cursorRow);
}

void TerminalBackend::resized() {
  if (!running) return;
  clearok(curscr, TRUE);
  redraw();
  PushInput({InputEvent::Resize, 0, {}});
}

void TerminalBackend::writeTerminal(const std::string& bytes) {
  if (bytes.empty() || fd < 0) return;
  if (running) doupdate();  // ncurses' own output goes first
  WriteTerminalBytes(fd, bytes);
}

std::string TerminalBackend::altOnBytes() const { return kitty ? "" : std::string(AltSendsEscape); }
std::string TerminalBackend::altBackBytes() const { return kitty ? "" : std::string(AltAsBefore); }

std::string TerminalBackend::mouseOnBytes() const {
  if (!xtermMouse) return {};
  // Reports in SGR form where the terminal has it (no limit on the
  // column), else in X10 form.
  return "\x1b[?1000h\x1b[?1006h" + mouseTrackingBytes();
}

std::string TerminalBackend::mouseTrackingBytes() const {
  if (!xtermMouse) return {};
  // The kit draws pointer modes 0 and 1 itself and needs every move; the
  // terminal's own pointer (mode 2) needs only drags.
  return pointerMode == 2 ? "\x1b[?1003l\x1b[?1002h" : "\x1b[?1003h";
}

void TerminalBackend::armRestore() {
  if (!running) return;
  std::string leave = "\x18";  // cancels a sequence cut short by the signal
  leave += altBackBytes();
  if (xtermMouse) leave += MouseOff;
  if (busy && pointerShapes) leave += NormalShape;
  leave += TerminalCapability("sgr0") + TerminalCapability("cnorm") + TerminalCapability("rmkx") + ShellScreenBytes();
  std::string enter = TerminalCapability("smcup") + TerminalCapability("smkx") + TerminalCapability("civis") +
                      altOnBytes();
  enter += mouseOnBytes();
  if (busy && pointerShapes) enter += BusyShape;
  ArmTerminalRestore(fd, original, running_, leave, enter);
}

bool TerminalBackend::actsDuringNotice(const InputEvent& event) const {
  return event.kind == InputEvent::KeyPress && StandardScreenFits(COLS, LINES) &&
         std::find(noticeWayOut.begin(), noticeWayOut.end(), event.key) != noticeWayOut.end();
}

void TerminalBackend::deliver() {
  // The terminal's answers to the questions of the first start, whenever
  // they come.
  for (const std::string& reply : decoder.takeReplies()) TakePictureAnswer(reply, answered);
  for (InputEvent& event : decoder.take()) {
    // While the notice hides the screen, keys and clicks would act on what
    // the user cannot see: they are dropped. What counts is what the user
    // saw, so a key read just before the resize that ends the notice goes
    // too.
    // Only the way back to a screen that fits still acts, where it would.
    if (running && event.kind != InputEvent::Resize && noticeShown && !actsDuringNotice(event)) continue;
    if (event.kind == InputEvent::Mouse) {
      if (!running) continue;
      std::optional<MouseEvent> onScreen =
          MouseOnScreen(event.mouse, layout(), last.width(), last.height());
      if (!onScreen) continue;
      event.mouse = *onScreen;
    }
    PushInput(event);
  }
}

void TerminalBackend::pump(int timeoutMs) {
  if (running) pumpCurses(timeoutMs);
  else if (term) pumpRaw(timeoutMs);
}

void TerminalBackend::pumpCurses(int timeoutMs) {
  if (TakeTerminalResumed()) resized();
  int wait = timeoutMs < 0 ? -1 : timeoutMs;
  for (int units = 0; units < 256; ++units) {
    wtimeout(stdscr, wait);
    wint_t ch = 0;
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      if (decoder.pending()) decoder.flush();
      deliver();
      // A wait that ends without a key may mean the terminal is gone.
      if (wait != 0) endIfHungUp();
      return;
    }
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE || ch == KEY_MOUSE) {
        decoder.flush();
        deliver();
      }
      if (ch == KEY_RESIZE) {
        TakeTerminalResumed();  // a continue after a stop also arrives as a resize
        resized();
      } else if (ch == KEY_MOUSE) {
        MEVENT event{};
        if (getmouse(&event) == OK) decoder.feedCursesMouse(event.bstate, event.x, event.y);
      } else {
        const char* name = keyname(int(ch));
        decoder.feedCursesKey(int(ch), name ? name : "");
      }
    } else {
      decoder.feedCharacter(char32_t(ch));
    }
    deliver();
    wait = decoder.pending() ? EscapeDelayMs : 0;
  }
}

void TerminalBackend::endIfHungUp() {
  pollfd ready{fd, POLLIN, 0};
  if (fd < 0 || poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLHUP | POLLERR | POLLNVAL))) return;
  uiFatalError("The terminal has gone away.");
}
