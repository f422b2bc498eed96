// The terminal backend against a pseudo-terminal that plays the terminal:
// what it asks at start and how it takes the answer, and the modes it sets
// and puts back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/input.h"
#include "tests/capture/terminal_screen.h"
#include "ui/terminal_backend.h"
#include "ui/terminal_graphics.h"

namespace {

// What xterm answers to primary device attributes as a VT340 (sixel among
// its attributes) and as its usual VT420 (none).
constexpr const char* Vt340Answer = "\x1b[?63;1;2;3;4;6;9;15;16;22;28;29c";
constexpr const char* XtermAnswer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

struct Pty {
  int master = -1, slave = -1;
  Pty() {
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
  void type(const std::string& bytes) const { EXPECT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  // Everything waiting on the side of the one end.
  static std::string waiting(int fd) {
    std::string out;
    char buffer[256];
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      out.append(buffer, std::size_t(got));
    }
    return out;
  }
};

// Both questions go out at once; the attributes' answer ends the asking,
// with the cell size where it came first. Keys typed before, between and
// after the answers stay keys, a PageDown (ESC [ 6 ~) among them, which
// starts as the cell size's answer does.
TEST(PictureQuestions, TheAnswersDecideAndAreTakenFromTheInput) {
  struct Case {
    std::string cellAnswer, attributes;
    std::optional<bool> sixels;
    int cellWidth = 0, cellHeight = 0;
  };
  for (const Case& c : {Case{"", Vt340Answer, true}, Case{"", XtermAnswer, false},
                        Case{"\x1b[6;19;10t", "\x1b[?63;1;2;3;4;6;7;15;18;22;29c", true, 10, 19},
                        Case{"\x1b[6;18;9t", "\x1b[?62;c", false, 9, 18},
                        Case{"\x1b[6;0;0t", "\x1b[?62;4;22c", true},  // no size is no answer
                        Case{"", "\x1b[?4c", true}, Case{"", "\x1b[?62;14;44c", false}, Case{"", "\x1b[?6c", false}}) {
    SCOPED_TRACE((c.cellAnswer + c.attributes).substr(1));
    Pty pty;
    pty.type("x\x1b[A" + c.cellAnswer + "\x1b[6~" + c.attributes + "q");
    std::string typedAhead;
    const PictureAnswers answers = AskForPictures(pty.slave, 10000, typedAhead);
    EXPECT_EQ(answers.sixels, c.sixels);
    EXPECT_EQ(answers.cellWidth, c.cellWidth);
    EXPECT_EQ(answers.cellHeight, c.cellHeight);
    EXPECT_EQ(Pty::waiting(pty.master), "\x1b[16t\x1b[c");
    EXPECT_EQ(typedAhead, "x\x1b[A\x1b[6~");
    EXPECT_EQ(Pty::waiting(pty.slave), "q");
  }
}

TEST(PictureQuestions, ATerminalThatDoesNotAnswerGetsNoSixel) {
  Pty pty;
  pty.type("ab");
  std::string typedAhead;
  const PictureAnswers answers = AskForPictures(pty.slave, 20, typedAhead);
  EXPECT_EQ(answers.sixels, std::nullopt);
  EXPECT_EQ(answers.cellWidth, 0);
  EXPECT_EQ(typedAhead, "ab");
  EXPECT_EQ(DetectPictureMode({"TERM=xterm"}, std::nullopt), PictureMode::Symbols);
}

TEST(PictureQuestions, TheAnswerOutranksTheTerminalsName) {
  struct Case {
    std::vector<std::string> environment;
    std::optional<bool> sixels;
    PictureMode mode;
  };
  for (const Case& c : std::vector<Case>{
           {{"TERM=xterm"}, true, PictureMode::Sixels},
           {{"TERM=xterm-256color"}, false, PictureMode::Symbols},
           {{"TERM=mlterm"}, false, PictureMode::Symbols},  // named mlterm, but says it has no sixel
           {{"TERM=mlterm"}, std::nullopt, PictureMode::Sixels},
           {{"TERM=xterm-kitty"}, false, PictureMode::Kitty},
           {{"TERM=xterm", "TMUX=/tmp/tmux-0/default,1,0"}, true, PictureMode::Symbols},
           {{"TERM=screen"}, true, PictureMode::Symbols},
       }) {
    EXPECT_EQ(DetectPictureMode(c.environment, c.sixels), c.mode) << c.environment.back();
  }
}

// The backend started and stopped in a child whose controlling terminal is
// the pseudo-terminal; this side answers as the terminal and records what
// the program wrote. The child reports its picture mode and first two keys.
struct PtyRun {
  std::string written, report;
};

// With a picture, the child then gives the display up for a graphics frame
// with a caption, as the live LCD does, until this side types a key once
// the caption is drawn. With answerLate this side answers only once the
// screen is drawn.
PtyRun StartAndStop(const char* term, const char* answer, const char* kittyWindow = nullptr, bool picture = false,
                    bool answerLate = false) {
  int report[2];
  EXPECT_EQ(pipe(report), 0);
  int master = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    close(report[0]);
    setenv("TERM", term, 1);
    unsetenv("TMUX");
    unsetenv("STY");
    if (kittyWindow) setenv("KITTY_WINDOW_ID", kittyWindow, 1);
    else unsetenv("KITTY_WINDOW_ID");
    std::string out;
    {
      TerminalBackend backend;
      backend.sixelWaitMs = 10000;
      if (backend.start()) {
        out = "mode=" + std::to_string(int(backend.pictureMode())) + " cell=" +
              std::to_string(backend.answers().cellWidth) + "x" + std::to_string(backend.answers().cellHeight) +
              " keys=";
        for (int n = 0; n < 4 && WaitInput(10000); ++n)
          if (std::optional<InputEvent> event = TakeInput(); event && event->kind == InputEvent::KeyPress)
            out += event->character ? "<" + std::to_string(event->character) + ">"
                   : event->key == Key::Alt('o') ? std::string("<Alt+O>")
                                                 : std::string(1, char(event->key));
        FrameBuffer frame;
        frame.setMode(0x13);
        frame.caption = "Live LCD: 0.0 frames/s";
        backend.setGraphicsSource([&frame] { return &frame; });
        backend.stop();
        if (picture) {
          // First the caption alone, then the picture comes.
          WaitInput(1);
          for (int y = 67; y <= 132; ++y)
            for (int x = 95; x <= 224; ++x) frame.put(x, y, y == 67 || y == 132 || x == 95 || x == 224 ? 30 : 7);
          frame.caption = "Live LCD: 1.0 frames/s";
          while (!TakeQueuedKey()) WaitInput(10000);
        }
      } else {
        out = "no start: " + backend.startFailure();
      }
    }
    ssize_t ignored = write(report[1], out.data(), out.size());
    (void)ignored;
    _exit(0);
  }
  close(report[1]);
  PtyRun run;
  bool asked = false, captionSeen = false;
  while (true) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 20000) <= 0) break;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the child has closed the terminal
    run.written.append(buffer, std::size_t(got));
    const std::size_t question = run.written.find("\x1b[c");
    if (!asked && question != std::string::npos &&
        (!answerLate || run.written.find("\x1b[2J", question) != std::string::npos)) {
      asked = true;
      // A key typed before the answer, the answer, then a key, an "é" in
      // UTF-8 and Alt+O as ESC o.
      std::string reply = std::string("x") + (answer ? answer : "") + "q\xc3\xa9\x1bo";
      ssize_t ignored = write(master, reply.data(), reply.size());
      (void)ignored;
    }
    if (picture && !captionSeen && run.written.find("1.0 frames/s") != std::string::npos) {
      captionSeen = true;
      ssize_t ignored = write(master, "k", 1);
      (void)ignored;
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  char buffer[256];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) run.report.append(buffer, std::size_t(got));
  close(report[0]);
  close(master);
  return run;
}

TEST(TerminalStart, AVt340GetsSixelAndPlainXtermSymbols) {
  PtyRun vt340 = StartAndStop("xterm", Vt340Answer);
  EXPECT_EQ(vt340.report, "mode=" + std::to_string(int(PictureMode::Sixels)) + " cell=0x0 keys=xq<233><Alt+O>");
  PtyRun xterm = StartAndStop("xterm", XtermAnswer);
  EXPECT_EQ(xterm.report, "mode=" + std::to_string(int(PictureMode::Symbols)) + " cell=0x0 keys=xq<233><Alt+O>");
  // The questions go out once, together, before the screen is drawn.
  const std::size_t asked = xterm.written.find("\x1b[16t\x1b[c");
  ASSERT_NE(asked, std::string::npos) << xterm.written;
  EXPECT_EQ(xterm.written.find("\x1b[c"), xterm.written.rfind("\x1b[c"));
  EXPECT_EQ(xterm.written.find("\x1b[16t"), xterm.written.rfind("\x1b[16t"));
  EXPECT_LT(asked, xterm.written.find("\x1b[2J")) << "asked after the screen was drawn";
}

// The screen is drawn without waiting for the answer, which is taken from
// the input when it comes (the child waits 10 s for it at most, only when
// it asks for the picture mode).
TEST(TerminalStart, TheScreenIsDrawnBeforeTheAnswerComes) {
  PtyRun run = StartAndStop("xterm", Vt340Answer, nullptr, false, true);
  EXPECT_EQ(run.report, "mode=" + std::to_string(int(PictureMode::Sixels)) + " cell=0x0 keys=xq<233><Alt+O>");
}

// A terminal whose window size has no pixels (as this pseudo-terminal's)
// gives its cell size when asked; the picture takes its scale from it:
// 6x13 cells at 80x25 give three pixels a calculator pixel, 390x198
// pixels, with the caption on the row under it. No row of the picture is
// erased after it is drawn (xterm erases a sixel's pixels with the text
// of the row), not even the one where the caption stood before the
// picture came.
TEST(TerminalStart, TheAnsweredCellSizeScalesTheSixelPicture) {
  const std::string answer = std::string("\x1b[6;13;6t") + Vt340Answer;
  PtyRun run = StartAndStop("xterm", answer.c_str(), nullptr, true);
  EXPECT_NE(run.report.find("cell=6x13"), std::string::npos) << run.report;
  const std::size_t picture = run.written.rfind("\x1b[2J", run.written.find("\x1bP"));
  ASSERT_NE(picture, std::string::npos);
  const std::string shown = run.written.substr(picture);
  std::optional<SixelPicture> sixel = DecodeSixel(shown);
  ASSERT_TRUE(sixel);
  EXPECT_EQ(sixel->width, 390);
  EXPECT_EQ(sixel->height, 198);
  TerminalScreen screen(80, 25);
  screen.feed(shown.substr(0, shown.find("\x1bP")));
  const int top = screen.cursorRow(), rows = (198 + 12) / 13;
  screen.feed(shown.substr(shown.find("\x1bP")));
  int captionRow = -1;
  for (int row = 0; row < 25; ++row)
    if (screen.rowText(row).find("Live LCD: 1.0 frames/s") != std::string::npos) captionRow = row;
  EXPECT_EQ(captionRow, top + rows) << "picture from row " << top;
  const std::string after = shown.substr(shown.find("\x1b\\", shown.find("\x1bP")));
  for (std::size_t at = after.find("\x1b[2K"); at != std::string::npos; at = after.find("\x1b[2K", at + 1)) {
    const std::size_t move = after.rfind("\x1b[", after.rfind('H', at));
    EXPECT_GE(std::stoi(after.substr(move + 2)) - 1, top + rows) << "a row of the picture erased";
  }
}

// Alt+key comes as ESC and the key: xterm's metaSendsEscape on from the
// start (its own setting saved) and put back at the end; eight-bit meta
// input, which turns Alt+O into "ï", is never asked for.
TEST(TerminalStart, AltSendsEscapeAndIsPutBack) {
  PtyRun run = StartAndStop("xterm", XtermAnswer);
  const std::size_t on = run.written.find("\x1b[?1036s\x1b[?1036h");
  const std::size_t back = run.written.rfind("\x1b[?1036r");
  ASSERT_NE(on, std::string::npos) << run.written;
  ASSERT_NE(back, std::string::npos);
  EXPECT_LT(on, back);
  EXPECT_EQ(run.written.find("\x1b[?1034h"), std::string::npos);
  EXPECT_EQ(run.written.find("\x1b[?1036h", on + 16), std::string::npos);  // once

  // kitty sends Alt so unasked, and logs the request as an error.
  PtyRun kitty = StartAndStop("xterm", XtermAnswer, "1");
  EXPECT_EQ(kitty.written.find("1036"), std::string::npos);
  EXPECT_NE(kitty.report.find("<Alt+O>"), std::string::npos) << kitty.report;
}

}  // namespace
