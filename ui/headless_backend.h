// The kit's display for tests: the screen lives in memory, input is what
// the test pushes, and message boxes and file dialogs can be answered by
// script. HeadlessUi is the fixture a test holds for its whole run.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/automation.h"
#include "ui/kit.h"

class HeadlessBackend : public UiBackend, public UiAutomation {
 public:
  bool start() override;
  void stop() override;
  void present(const CellGrid& grid) override;
  int rowsFor(int wantedRows) override;
  void setFontMode(int mode) override { font = mode; }
  void setPointer(int mode, bool busy) override {
    pointer = mode;
    pointerBusy = busy;
  }
  void setCursor(int column, int row) override {
    cursorColumn = column;
    cursorRow = row;
  }
  void noInput() override;

  std::optional<int> answerBox(const ShownBox& box) override;
  std::optional<std::string> answerFileDialog(const ShownFileDialog& dialog) override;
  void boxClosed(const ShownBox& box) override { shownBoxes.push_back(box); }
  void fileDialogClosed(const ShownFileDialog& dialog) override { shownDialogs.push_back(dialog); }

  // What the display shows: the last presented grid.
  CellGrid screen;
  bool running = false;
  bool failStart = false;   // start() answers false (a display that cannot start)
  int maxRows = 50;         // rowsFor gives at most this many rows
  int font = -1;
  int pointer = -1;
  bool pointerBusy = false;
  int cursorColumn = -1, cursorRow = -1;
  int presents = 0, starts = 0, stops = 0;

  std::deque<int> boxAnswers;
  std::deque<std::string> fileAnswers;  // "" cancels
  std::vector<ShownBox> shownBoxes;
  std::vector<ShownFileDialog> shownDialogs;

  // When an event loop waits and nothing is queued: the idle action runs
  // first (it may push input); if still nothing is queued, the innermost
  // loop ends when endLoopsWhenIdle is set, else the test fails loudly
  // (the screen is printed and the process aborts).
  std::function<void()> idleAction;
  bool endLoopsWhenIdle = false;
  // Runs after every present, with the new screen in place (a test that
  // follows what a long command shows while it runs).
  std::function<void()> onPresent;
};

class HeadlessUi {
 public:
  // Installs the headless backend and automation, clears the input queue,
  // resets the kit's settings to their defaults and, unless there is one
  // already, builds an application (language 0); then initialises it.
  HeadlessUi();
  ~HeadlessUi();
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  HeadlessBackend& backend() { return display; }
  const CellGrid& screen() const { return display.screen; }
  // Composes and presents the screen now, then returns it.
  const CellGrid& refresh();
  std::string row(int row) const { return display.screen.rowText(row); }
  const Cell& cell(int column, int row) const { return display.screen.at(column, row); }
  // The whole screen, one line per row (for failure messages).
  std::string text() const;
  // Where a text first appears on the screen: {column, row}, or {-1, -1}.
  std::pair<int, int> find(const std::string& text) const;

  void key(KeyCode key) { PushKey(key); }
  void keys(std::initializer_list<KeyCode> list);
  void type(const std::string& text);  // characters, UTF-8 beyond ASCII
  void click(int column, int row, int button = 1);  // press and release
  void mouse(MouseEvent::Action action, int column, int row, int button = 1);
  // Dispatches everything queued, then refreshes the screen; true when a
  // handler called quitEventLoop meanwhile.
  bool runPending();

  // Answers for the next boxes and dialogs, in order. A file dialog's
  // answer is what the user types: relative to the dialog's directory, with
  // the mask's extension rule. Unanswered ones run on queued input.
  void answerNextBox(int code) { display.boxAnswers.push_back(code); }
  void answerNextFileDialog(const std::string& path) { display.fileAnswers.push_back(path); }
  void cancelNextFileDialog() { display.fileAnswers.push_back(""); }
  const std::vector<ShownBox>& boxes() const { return display.shownBoxes; }
  const std::vector<ShownFileDialog>& dialogs() const { return display.shownDialogs; }

  void onIdle(std::function<void()> action) { display.idleAction = std::move(action); }
  void endLoopsWhenIdle(bool on) { display.endLoopsWhenIdle = on; }

 private:
  HeadlessBackend display;
  std::unique_ptr<UiApplication> ownApplication;
};
