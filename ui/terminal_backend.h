// The UI kit's display on a real terminal, through ncursesw: the logical
// screen centred on the terminal (the desktop around it), keys and mouse
// decoded into the shared input queue, the terminal given back on every
// way out of the program.
//
// While the kit has given the display up (suspendDisplay), the input pump
// still reads keys, in raw mode without ncurses, and shows the graphics
// frame buffer when the graphics source reports mode 0x13: that is how the
// LCD viewer appears and how its key press arrives.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/frame_buffer.h"
#include "ui/screen.h"
#include "ui/terminal_display.h"
#include "ui/terminal_graphics.h"
#include "ui/terminal_input.h"
#include "ui/terminal_painter.h"

struct screen;  // ncurses' SCREEN

class TerminalBackend : public UiBackend {
 public:
  TerminalBackend() = default;
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

  // Takes the controlling terminal (/dev/tty); false when there is none or
  // its terminal type is unknown.
  bool start() override;
  std::string startFailure() const override { return failure; }
  // Gives the terminal back as it was, with the shell's screen as it was
  // (cleared on a terminal without an alternate screen).
  void stop() override;
  void present(const CellGrid& grid) override;
  int rowsFor(int wantedRows) override;
  void setFontMode(int mode) override;
  void setPointer(int mode, bool busy) override;
  // Column and row from 0 on the logical screen; outside it hides the
  // cursor.
  void setCursor(int column, int row) override;
  void setNoticeWayOut(const std::vector<KeyCode>& keys, const std::string& hint) override;
  void setMenuOpen(bool open) override { menuOpen = open; }

  // The frame buffer to show while the display is given up; null or a
  // buffer in text mode shows nothing.
  void setGraphicsSource(std::function<const FrameBuffer*()> source);

  bool active() const { return running; }
  // How pictures are drawn on this terminal: from its answer to the device
  // attributes asked at the first start, and its environment. The answer
  // comes in with the keys; where it has not come yet, this waits for it
  // until sixelWaitMs after the asking (keys read meanwhile stay input).
  PictureMode pictureMode();
  // What the terminal said when asked at the first start (nothing when it
  // was not asked), waited for as above. Pictures take the cell size from
  // the terminal's window size where that has pixels, else from this answer.
  const PictureAnswers& answers();
  // How long after the first start the answer is waited for at most.
  int sixelWaitMs = SixelAnswerWaitMs;
  // The terminal's size in cells, 0 before the first start.
  int terminalColumns() const;
  int terminalRows() const;

 private:
  void pump(int timeoutMs);
  void pumpCurses(int timeoutMs);
  void pumpRaw(int timeoutMs);
  // Ends the program (a fatal error of the kit) when the terminal has hung
  // up: with no terminal left, waiting for input would only spin.
  void endIfHungUp();
  void deliver();
  bool actsDuringNotice(const InputEvent& event) const;
  void redraw();
  void resized();
  ScreenLayout layout() const;
  void writeTerminal(const std::string& bytes);
  std::string mouseTrackingBytes() const;
  std::string mouseOnBytes() const;
  std::string altOnBytes() const;    // Alt as ESC and the key, where the terminal needs asking
  std::string altBackBytes() const;  // the terminal's own Alt setting back
  void armRestore();
  // Waits for the answers to the first start's questions (see pictureMode).
  void awaitAnswers();
  void enterRawKeys();
  void leaveRawKeys();
  // Keys read while the display is given up: at most timeoutMs for the first.
  void readRawKeys(int timeoutMs);
  void showGraphics();

  screen* term = nullptr;
  std::string failure;  // why the last start failed
  bool noticeShown = false;  // the "too small" notice hides the screen
  std::vector<KeyCode> noticeWayOut;  // keys that still act while it shows
  bool menuOpen = false;  // a pull-down menu shows: the notice gives way to the screen's top
  std::FILE* tty = nullptr;
  int fd = -1;
  termios original{};  // the terminal as the program found it
  termios running_{};  // raw, as the program runs it
  bool running = false;
  bool unicode = false;
  bool xtermMouse = false;     // the terminal reports the mouse xterm's way
  bool pointerShapes = false;  // the terminal takes xterm's pointer shape requests
  bool canResize = false;      // the terminal takes xterm's window size requests
  bool kitty = false;          // kitty: Alt comes as ESC and the key unasked
  bool picturesAsked = false;
  std::chrono::steady_clock::time_point answersDue{};  // the end of the wait for the answers
  PictureAnswers answered;  // what the terminal said to the first start's questions
  ColourDepth depth = ColourDepth::Mono;

  KeyDecoder decoder;
  TerminalPainter painter;
  CellGrid last{80, 25};
  int fontMode = 1;
  int pointerMode = 0;
  bool busy = false;
  int cursorColumn = -1, cursorRow = -1;
  int userRows = 0, userColumns = 0;  // the size before the program asked for another
  bool sizeRequested = false;
  int requestedFor = 0;  // the rows last asked of the terminal

  // Raw key reading while the display is given up.
  bool rawKeys = false;
  std::function<const FrameBuffer*()> graphicsSource;
  FrameBuffer shownFrame;
  int shownColumns = 0, shownRows = 0;
  PicturePlace shownPlace;  // where the picture shown lies
  int captionRow = -1;      // the row of the caption shown, -1 for none
  bool graphicsShown = false;
  // When the terminal was last looked at for input, and the frame last
  // compared with the one shown (see pumpRaw).
  std::chrono::steady_clock::time_point rawLooked{}, graphicsLooked{};
};
