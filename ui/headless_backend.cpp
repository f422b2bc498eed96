// The in-memory display and the test fixture around it.
#include "ui/headless_backend.h"

#include <cstdio>
#include <cstdlib>

#include "ui/kit_internal.h"

// Stands in for a real display: the last presented grid is kept in memory, and boxes and file
// dialogs take their answers from queues a test fills. The fixture installs this backend for its
// own lifetime, and its key, character and mouse helpers push into the input queue that the event
// loops read. Text searches look at the presented grid, not at the windows, so call refresh() or
// runPending() before checking what is on screen.
bool HeadlessBackend::start() {
  if (failStart) return false;
  // Input is only what the test pushes.
  SetInputPump(nullptr);
  running = true;
  ++starts;
  return true;
}

// Only the display state is reset: the counters, the unused answers and the recorded boxes and
// dialogs outlast a stop, so a test can still check them.
void HeadlessBackend::stop() {
  running = false;
  ++stops;
  screen = CellGrid(80, 25);
  cursorColumn = cursorRow = -1;
}

void HeadlessBackend::present(const CellGrid& grid) {
  screen = grid;
  ++presents;
  if (onPresent) onPresent();
}

int HeadlessBackend::rowsFor(int wantedRows) { return std::min(wantedRows, maxRows); }

static std::string ScreenText(const CellGrid& grid) {
  std::string text;
  for (int r = 0; r < grid.height(); ++r) text += grid.rowText(r) + "\n";
  return text;
}

void HeadlessBackend::noInput() {
  if (idleAction) {
    // Taken out of the member before it runs, so the action can install the next idle action
    // without overwriting itself. The explicit nullptr is needed because a moved-from
    // std::function has no specified content.
    std::function<void()> action = std::move(idleAction);
    idleAction = nullptr;
    action();
    if (WaitInput(0)) return;
  }
  if (endLoopsWhenIdle) {
    quitEventLoop();
    return;
  }
  std::fprintf(stderr,
               "HeadlessUi: an event loop waits for input, but no key, mouse event or answer is "
               "scripted.\nScreen:\n%s",
               ScreenText(uiScreen()).c_str());
  std::fflush(stderr);
  std::abort();
}

std::optional<int> HeadlessBackend::answerBox(const ShownBox&) {
  if (boxAnswers.empty()) return std::nullopt;
  int answer = boxAnswers.front();
  boxAnswers.pop_front();
  return answer;
}

std::optional<std::string> HeadlessBackend::answerFileDialog(const ShownFileDialog&) {
  if (fileAnswers.empty()) return std::nullopt;
  std::string answer = fileAnswers.front();
  fileAnswers.pop_front();
  return answer;
}

// ---------------------------------------------------------------- fixture
HeadlessUi::HeadlessUi() {
  UseUiBackend(display);
  UseUiAutomation(&display);
  ClearInput();
  ResetKitForTests();
  if (!CurrentUiApplication()) ownApplication = std::make_unique<UiApplication>(0);
  CurrentUiApplication()->initialise();
}

HeadlessUi::~HeadlessUi() {
  ResetKitForTests();
  ReleaseDisplay();
  UseUiAutomation(nullptr);
  ownApplication.reset();
  // The display is a member and dies with the fixture, so the kit must not keep pointing at it. An
  // application made here goes first, while the pointer is still set.
  Kit().backend = nullptr;
  ClearInput();
}

const CellGrid& HeadlessUi::refresh() {
  refreshScreen();
  return display.screen;
}

std::string HeadlessUi::text() const { return ScreenText(display.screen); }

std::pair<int, int> HeadlessUi::find(const std::string& wanted) const {
  const CellGrid& grid = display.screen;
  for (int r = 0; r < grid.height(); ++r) {
    // The row's text with the cell each byte comes from (a wide
    // character's tail cell adds no text).
    std::string line;
    std::vector<int> columns;
    for (int c = 0; c < grid.width(); ++c) {
      if (grid.at(c, r).ch == WideTail) continue;
      AppendUtf8(line, grid.at(c, r).ch);
      // resize() fills only the new entries, so every byte of a character maps to its cell: a
      // two-byte character in cell 4 adds two entries of 4. That turns the byte offset from find()
      // into a column.
      columns.resize(line.size(), c);
    }
    std::size_t at = line.find(wanted);
    if (at != std::string::npos) return {columns[at], r};
  }
  return {-1, -1};
}

void HeadlessUi::keys(std::initializer_list<KeyCode> list) {
  for (KeyCode k : list) PushKey(k);
}

void HeadlessUi::type(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    // ASCII bytes (control characters too) as keys, the rest as UTF-8.
    std::size_t end = start;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0x80)) ++end;
    // An empty run means the byte at start is ASCII. Longer runs are decoded whole, so a
    // character's bytes are never split.
    if (end == start) {
      PushKey(KeyCode(static_cast<unsigned char>(text[start++])));
      continue;
    }
    for (char32_t c : DecodeText(text.substr(start, end - start))) PushCharacter(c);
    start = end;
  }
}

void HeadlessUi::mouse(MouseEvent::Action action, int column, int row, int button) {
  InputEvent event;
  event.kind = InputEvent::Mouse;
  event.mouse = MouseEvent{action, button, column, row};
  PushInput(event);
}

void HeadlessUi::click(int column, int row, int button) {
  mouse(MouseEvent::Press, column, row, button);
  mouse(MouseEvent::Release, column, row, button);
}

bool HeadlessUi::runPending() { return processPendingEvents(); }
