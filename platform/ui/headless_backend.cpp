// The in-memory display and the test fixture around it.
#include "platform/ui/headless_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/ui/kit_internal.h"

// Keeps the display in memory for tests: presented frames are copied into a grid that the test
// reads back as text, and input is what the test pushes. The fixture registers one display as both
// backend and automation, so a message box can take a scripted answer from it. When a loop has no
// input left, noInput runs a one-time action, ends the loop, or prints the screen and aborts.
bool HeadlessBackend::start() {
  if (failStart) return false;
  // Input is only what the test pushes.
  SetInputPump(nullptr);
  running = true;
  ++starts;
  return true;
}

void HeadlessBackend::stop() {
  running = false;
  ++stops;
  // The blank grid replaces the last frame, so text read after a stop no longer shows it.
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
    // Moved out and cleared before the call, so the action runs once and may set a new idleAction
    // without losing it.
    std::function<void()> action = std::move(idleAction);
    idleAction = nullptr;
    action();
    // If the action brought no input, control falls through to quitting or aborting.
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
  // With no answer queued, messageBox goes on to open a real window, which then needs scripted
  // keys or clicks.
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
  // An application that already exists is reused; ownApplication holds only one made here, so the
  // destructor leaves a reused one alone.
  if (!CurrentUiApplication()) ownApplication = std::make_unique<UiApplication>(0);
  CurrentUiApplication()->initialise();
}

HeadlessUi::~HeadlessUi() {
  ResetKitForTests();
  ReleaseDisplay();
  UseUiAutomation(nullptr);
  ownApplication.reset();
  Kit().backend = nullptr;
  ClearInput();
}

// The returned reference is to the live grid, which the next present overwrites; copy it to
// compare two frames.
const CellGrid& HeadlessUi::refresh() {
  refreshScreen();
  return display.screen;
}

std::string HeadlessUi::text() const { return ScreenText(display.screen); }

std::pair<int, int> HeadlessUi::find(const std::string& wanted) const {
  for (int r = 0; r < display.screen.height(); ++r) {
    std::string line = display.screen.rowText(r);
    std::size_t at = line.find(wanted);
    if (at == std::string::npos) continue;
    // Count cells, not bytes, up to the match.
    int column = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: in "é|" the bar is at byte
    // 2 but column 1.
    for (std::size_t i = 0; i < at; ++i)
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
    return {column, r};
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
    if (end == start) {
      PushKey(KeyCode(static_cast<unsigned char>(text[start++])));
      continue;
    }
    // The whole run of non-ASCII bytes is decoded together, so no multibyte character is split.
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
