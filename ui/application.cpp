// The application object, the event loops, dispatch of keys and mouse,
// composing the screen, and the display settings.
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "ui/kit_internal.h"

KitState& Kit() {
  // Built on first use and never destroyed: static windows reach it from
  // their destructors after main has returned.
  static auto* kit = new KitState;
  return *kit;
}

void UseUiBackend(UiBackend& backend) { Kit().backend = &backend; }
UiBackend* CurrentUiBackend() { return Kit().backend; }
void UseUiAutomation(UiAutomation* automation) { Kit().automation = automation; }
UiApplication* CurrentUiApplication() { return Kit().application; }
const std::vector<UiWindow*>& openWindows() { return Kit().windows; }
const CellGrid& uiScreen() { return Kit().screen; }

// Modes 1 and 2 ask for 25 rows, 3 and 4 for 28, 5 and 6 for 50. It is only a wish: callers hand
// it to the backend's rowsFor and fall back to 25 when the answer isn't positive.
int WantedRows(int textMode) { return textMode <= 2 ? 25 : textMode <= 4 ? 28 : 50; }

// The backend stops before the message is printed, so the text isn't written while the backend
// still holds the display. Windows aren't closed first.
[[noreturn]] void uiFatalError(const std::string& message) {
  KitState& kit = Kit();
  if (kit.displayTaken && kit.backend) kit.backend->stop();
  kit.displayTaken = false;
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

static void OutOfMemory() { uiFatalError("Out of memory."); }

[[noreturn]] static void DisplayCannotStart() {
  std::string why = Kit().backend->startFailure();
  uiFatalError(why.empty() ? "The display cannot be started."
                           : "The display cannot be started: " + why + ".");
}

UiApplication::UiApplication(int language) : lang(language) {
  Kit().application = this;
  LogLife("built", "Application", "");
}

UiApplication::~UiApplication() {
  LogLife("destroyed", "Application", "");
  KitState& kit = Kit();
  // An application that a later one has replaced must not take the display away from its
  // successor.
  if (kit.application == this) {
    if (kit.displayTaken) ReleaseDisplay();
    kit.application = nullptr;
  }
}

// After the screen lost rows, a window dragged low would sit out of sight
// (and out of the mouse's reach); it moves up just enough to show.
static void KeepWindowsOnScreen() {
  for (UiWindow* window : Kit().windows) window->fitScreen();
}

// Hands the settings kept in KitState to the backend. Setters called while the display is off only
// store their value, so this has to run after every start. The grid gets its new size before the
// windows are fitted to it.
static void ApplyDisplaySettings() {
  KitState& kit = Kit();
  kit.backend->setFontMode(kit.fontMode);
  int rows = kit.backend->rowsFor(WantedRows(kit.textMode));
  kit.screen.resize(80, rows > 0 ? rows : 25);
  KeepWindowsOnScreen();
  kit.backend->setPointer(kit.pointerMode, kit.busy);
  kit.backend->setNoticeWayOut(kit.noticeWayOutKeys, kit.noticeWayOutHint);
}

void UiApplication::initialise() {
  KitState& kit = Kit();
  if (kit.displayTaken) return;
  // operator new calls this handler when memory runs out. It never returns, so a failed allocation
  // ends the program with a message and the display given back.
  std::set_new_handler(OutOfMemory);
  // Ctrl+C and Ctrl+Break never end the program.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  if (!kit.backend) uiFatalError("No display to run on.");
  if (!kit.backend->start()) DisplayCannotStart();
  kit.displayTaken = true;
  // Taking the display here also cancels a pending suspension, so a later resumeDisplay doesn't
  // start the backend a second time.
  kit.suspended = false;
  ApplyDisplaySettings();
  refreshScreen();
}

bool UiApplication::initialised() const { return Kit().displayTaken; }

void UiApplication::quitEventLoop() { ::quitEventLoop(); }
void UiApplication::refreshScreen() { ::refreshScreen(); }

// Closes the windows from the top down, relying on closeWindow to take each one off the list, then
// shows a blank screen before the backend stops. Without a display it still closes the windows and
// blanks the grid.
void ReleaseDisplay() {
  KitState& kit = Kit();
  while (!kit.windows.empty()) kit.windows.back()->closeWindow();
  kit.screen.resize(80, 25);
  kit.screen.fill(Cell{});
  if (kit.displayTaken && kit.backend) {
    kit.backend->present(kit.screen);
    kit.backend->stop();
  }
  kit.displayTaken = false;
  kit.suspended = false;
}

void UiApplication::runEventLoop() {
  RunLoop(nullptr);
  // Called from inside another loop, this leaves the display alone; only the outermost loop gives
  // it back.
  if (Kit().loops.empty()) ReleaseDisplay();
}

// Marks only the innermost loop. That loop notices once the current event has been dispatched, and
// the loops around it go on.
void quitEventLoop() {
  KitState& kit = Kit();
  if (!kit.loops.empty()) kit.loops.back().quit = true;
}

// ------------------------------------------------------------- composing
static void DrawPointer(CellGrid& grid) {
  KitState& kit = Kit();
  // Pointer mode 2 draws nothing, mode 1 swaps the cell's colours and mode 0 paints the cell. A
  // mouse position of -1, as after a reset, lies outside the grid and draws nothing either.
  if (kit.pointerMode == 2 || !grid.contains(kit.mouseColumn, kit.mouseRow)) return;
  Cell& cell = grid.at(kit.mouseColumn, kit.mouseRow);
  if (kit.pointerMode == 1) {
    std::swap(cell.fg, cell.bg);
    // The old background is now the text colour, cut to its lowest four bits: 23 becomes 7.
    cell.fg &= 15;
    return;
  }
  // The graphical pointer colours its cell and leaves the character
  // readable: yellow, or red while busy.
  Paint pointer = kit.busy ? Look::BusyPointerCell : Look::PointerCell;
  cell.fg = pointer.fg;
  cell.bg = pointer.bg;
  // Both halves of a wide character.
  if (cell.ch == WideTail && grid.contains(kit.mouseColumn - 1, kit.mouseRow))
    grid.at(kit.mouseColumn - 1, kit.mouseRow).bg = pointer.bg;
  else if (grid.contains(kit.mouseColumn + 1, kit.mouseRow) &&
           grid.at(kit.mouseColumn + 1, kit.mouseRow).ch == WideTail)
    grid.at(kit.mouseColumn + 1, kit.mouseRow).bg = pointer.bg;
}

// True when the screen just composed shows a pull-down menu.
static bool Compose() {
  KitState& kit = Kit();
  bool menuOpen = false;
  kit.screen.fill(Look::Desktop);
  // Forgets the last frame's cursor, so it doesn't linger when nothing drawn this time places one.
  kit.cursorColumn = kit.cursorRow = -1;
  // Drawn from the bottom up; the last window in the list is the top one and the active one. Its
  // pull-down comes after all windows so that none covers it, and the pointer comes last because
  // it recolours whatever ended up in its cell.
  for (UiWindow* window : kit.windows) window->draw(kit.screen, window == kit.windows.back());
  if (!kit.windows.empty())
    if (UiMenuBar* bar = kit.windows.back()->menuBar()) {
      bar->drawPullDown(kit.screen);
      menuOpen = bar->openMenu() >= 0;
    }
  DrawPointer(kit.screen);
  return menuOpen;
}

// Composes even when no display is taken, which keeps uiScreen() current; only the hand-over to
// the backend depends on the display.
void refreshScreen() {
  KitState& kit = Kit();
  const bool menuOpen = Compose();
  if (kit.displayTaken && kit.backend) {
    kit.backend->setMenuOpen(menuOpen);
    kit.backend->present(kit.screen);
    kit.backend->setCursor(kit.cursorColumn, kit.cursorRow);
  }
}

// -------------------------------------------------------------- dispatch
static UiWindow* ActiveWindow() {
  KitState& kit = Kit();
  return kit.windows.empty() ? nullptr : kit.windows.back();
}

// The first enabled match in the order of the controls wins; a disabled default or cancel button
// is passed over.
static UiPushButton* FlaggedButton(UiWindow& window, bool wantDefault) {
  for (UiControl* control : window.controls())
    if (auto* button = dynamic_cast<UiPushButton*>(control))
      if (button->enabled() && (wantDefault ? button->isDefault() : button->isCancel())) return button;
  return nullptr;
}

// Offers the key to one taker after another until one uses it: an open menu, the window, the menu
// bar, Alt+F4, the focused control, hot keys, Tab, and last the default or cancel button. An open
// menu keeps every key, used or not. Moving a step changes who gets a key that two of them want.
static void DispatchKey(KeyCode key) {
  if (key == Key::Ctrl('C')) return;
  UiWindow* window = ActiveWindow();
  if (!window) return;
  UiMenuBar* bar = window->menuBar();
  if (bar && bar->openMenu() >= 0) {
    bar->handleKey(key);
    return;
  }
  if (window->handleKey(key)) return;
  if (bar) {
    if (key == Key::F10) {
      bar->open(0);
      return;
    }
    if (bar->handleShortcut(key)) return;
  }
  if (key == Key::AltF4) {
    window->runCloseHandler();
    return;
  }
  UiControl* focus = window->focusedControl();
  // The focused control may have stopped taking focus since it got it. The focus moves on before
  // the key is delivered, and is read again because it may now be another control or none.
  if (focus && !focus->takesFocus()) {
    window->moveFocus(1);
    focus = window->focusedControl();
  }
  if (focus && focus->handleKey(key)) return;
  // Reached only when the focused control left the key unused. The flag is false while a text
  // control has the focus, so that typing and hot keys can be told apart. Focus moves before
  // pressHotKey, so the control is already focused when it acts.
  if (char letter = HotKeyForKey(key, !(focus && focus->takesText()))) {
    for (UiControl* control : window->controls())
      if (control->enabled() && control->hotKey() == letter) {
        if (control->takesFocus()) window->setFocus(control);
        control->pressHotKey();
        return;
      }
  }
  if (key == Key::Tab || key == Key::ShiftTab) {
    window->moveFocus(key == Key::Tab ? 1 : -1);
    return;
  }
  if (key == Key::Enter || key == Key::Esc) {
    if (UiPushButton* button = FlaggedButton(*window, key == Key::Enter)) button->press();
    // Without a cancel button, Esc closes the window as its close box does.
    else if (key == Key::Esc) window->runCloseHandler();
  }
}

// A typed character outside ASCII: only a text control takes it.
static void DispatchCharacter(char32_t character) {
  UiWindow* window = ActiveWindow();
  if (!window) return;
  if (UiMenuBar* bar = window->menuBar(); bar && bar->openMenu() >= 0) return;
  if (UiControl* focus = window->focusedControl(); focus && focus->takesText())
    focus->handleCharacter(character);
}

static UiWindow* WindowAt(int column, int row) {
  KitState& kit = Kit();
  // Searches from the top window down. Window positions count from 1 and mouse cells from 0: a
  // window at column 5 with width 10 covers mouse columns 4 to 13.
  for (auto it = kit.windows.rbegin(); it != kit.windows.rend(); ++it) {
    UiWindow* w = *it;
    if (column >= w->column() - 1 && column < w->column() - 1 + w->width() && row >= w->row() - 1 &&
        row < w->row() - 1 + w->height())
      return w;
  }
  return nullptr;
}

static bool ModalOnTop() {
  UiWindow* top = ActiveWindow();
  return top && top->isModal();
}

// A running drag has first claim on the event, then an open menu, then the wheel; what remains is
// a press of button 1. The mouse position is stored before any of this, so the pointer is drawn
// correctly even when nothing uses the event.
static void DispatchMouse(const MouseEvent& event) {
  KitState& kit = Kit();
  kit.mouseColumn = event.column;
  kit.mouseRow = event.row;
  if (kit.dragging) {
    if (event.action == MouseEvent::Drag) {
      // Keeps the grabbed cell under the mouse. A window at column 5 pressed at mouse column 7 has
      // dragColumn 3; dragging to 20 moves it to column 18, whose left edge is mouse column 17,
      // and 17 + 3 is 20 again.
      kit.dragging->moveTo(event.column - kit.dragColumn + 1, event.row - kit.dragRow + 1);
      return;
    }
    // Anything else ends the drag: a move without the button means the
    // release was lost.
    kit.dragging = nullptr;
    if (event.action == MouseEvent::Release) return;
  }
  UiWindow* active = ActiveWindow();
  if (!active) return;
  if (UiMenuBar* bar = active->menuBar(); bar && bar->openMenu() >= 0) {
    bar->handleMouse(event);
    return;
  }
  if (event.action == MouseEvent::WheelUp || event.action == MouseEvent::WheelDown) {
    // The wheel scrolls what is under the pointer, else the focused control.
    KeyCode step = event.action == MouseEvent::WheelUp ? Key::Up : Key::Down;
    // Only the active window's controls are offered the wheel. Over another window, or when no
    // control there uses it, the wheel becomes an Up or Down key for the focused control.
    if (UiWindow* window = WindowAt(event.column, event.row); window == active) {
      int x = event.column - (window->column() - 1), y = event.row - (window->row() - 1);
      for (UiControl* control : window->controls())
        if (control->enabled() && control->contains(x, y) &&
            control->handleMouse(event, x - control->column(), y - control->row()))
          return;
    }
    if (UiControl* focus = active->focusedControl()) focus->handleKey(step);
    return;
  }
  if (event.action != MouseEvent::Press || event.button != 1) return;
  UiWindow* window = WindowAt(event.column, event.row);
  if (!window) return;
  if (window != active) {
    // A modal window on top holds the mouse: a press on a window beneath it neither raises that
    // window nor reaches its controls. Otherwise the same press raises the window and goes on to
    // act in it.
    if (ModalOnTop()) return;
    window->openWindow();  // to the top
  }
  int x = event.column - (window->column() - 1), y = event.row - (window->row() - 1);
  // The top border row: cells 2 to 4 are the close box when there is a close handler and the width
  // is at least 8; elsewhere the press starts a drag if the window is movable. The row never
  // reaches a control.
  if (y == 0) {
    if (window->hasCloseHandler() && window->width() >= 8 && x >= 2 && x <= 4) {
      window->runCloseHandler();
      return;
    }
    if (window->isMovable()) {
      kit.dragging = window;
      kit.dragColumn = x;
      kit.dragRow = y;
    }
    return;
  }
  if (UiMenuBar* bar = window->menuBar(); bar && y == 1) {
    bar->handleMouse(event);
    return;
  }
  const auto& controls = window->controls();
  // Where controls overlap, the later one gets the press first. A disabled control swallows it,
  // while an enabled one that doesn't use it lets the search go on.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    UiControl* control = *it;
    if (!control->contains(x, y)) continue;
    if (!control->enabled()) return;
    // Has to be noted before setFocus, after which a control that takes focus would look focused
    // already.
    kit.pressOnFocusedControl = window->focusedControl() == control;
    if (control->takesFocus()) window->setFocus(control);
    if (control->handleMouse(event, x - control->column(), y - control->row())) return;
  }
}

static void Dispatch(const InputEvent& event) {
  KitState& kit = Kit();
  switch (event.kind) {
    case InputEvent::KeyPress:
      if (event.character) DispatchCharacter(event.character);
      else DispatchKey(event.key);
      break;
    case InputEvent::Mouse: DispatchMouse(event.mouse); break;
    // Only the rows follow the terminal; the width stays 80. Nothing is redrawn here, as the loop
    // refreshes once its input is used up.
    case InputEvent::Resize:
      if (kit.displayTaken && kit.backend) {
        int rows = kit.backend->rowsFor(WantedRows(kit.textMode));
        kit.screen.resize(80, rows > 0 ? rows : 25);
        KeepWindowsOnScreen();
      }
      break;
  }
}

// Runs until it is told to quit or, for a modal window, until that window closes. Events may start
// further loops inside this one, each with its own entry in kit.loops.
void RunLoop(UiWindow* modal) {
  KitState& kit = Kit();
  kit.loops.push_back({});
  // An index stays right while nested loops push and pop entries above this one; a reference might
  // not survive the container growing.
  std::size_t level = kit.loops.size() - 1;
  kit.loops[level].modal = modal;
  while (!kit.loops[level].quit && (!modal || modal->isOpen())) {
    // Input already waiting is dispatched first and the screen is drawn only when none is left, so
    // ten queued keys cost one redraw, not ten.
    if (!WaitInput(0)) {
      refreshScreen();
      if (!WaitInput(-1)) {
        if (!kit.backend) uiFatalError("The event loop has no display to take input from.");
        kit.backend->noInput();
        continue;
      }
    }
    if (std::optional<InputEvent> event = TakeInput()) Dispatch(*event);
  }
  // The entry goes before the modal window is closed, so a quit asked for while closing reaches
  // the loop outside.
  kit.loops.pop_back();
  // A modal window that a quit ended closes with its loop.
  if (modal && modal->isOpen()) modal->closeWindow();
}

// Handles the input already waiting and returns without blocking. It has its own loop entry, so a
// quit asked for meanwhile ends only this call; the result is how the caller learns of it and can
// pass it on.
bool processPendingEvents() {
  KitState& kit = Kit();
  kit.loops.push_back({});
  std::size_t level = kit.loops.size() - 1;
  while (!kit.loops[level].quit && WaitInput(0))
    if (std::optional<InputEvent> event = TakeInput()) Dispatch(*event);
  bool quit = kit.loops[level].quit;
  kit.loops.pop_back();
  refreshScreen();
  return quit;
}

// -------------------------------------------------------------- settings
void setBusyPointer(int busy) {
  KitState& kit = Kit();
  kit.busy = busy != 0;
  if (kit.displayTaken && kit.backend) {
    kit.backend->setPointer(kit.pointerMode, kit.busy);
    refreshScreen();
  }
}
int busyPointer() { return Kit().busy ? 1 : 0; }

// Unlike ReleaseDisplay, this leaves the windows open and where they are, so resumeDisplay can
// compose them again. The suspended flag is what lets resumeDisplay act; after a release it does
// nothing.
void suspendDisplay() {
  KitState& kit = Kit();
  if (!kit.displayTaken) return;
  kit.screen.resize(80, 25);
  kit.screen.fill(Cell{});
  kit.backend->present(kit.screen);
  kit.backend->stop();
  kit.displayTaken = false;
  kit.suspended = true;
}

void resumeDisplay() {
  KitState& kit = Kit();
  if (!kit.suspended) return;
  if (!kit.backend->start()) DisplayCannotStart();
  kit.displayTaken = true;
  kit.suspended = false;
  // Brings the grid back from the 80 by 25 left by suspendDisplay to the rows of the text mode,
  // and gives the restarted backend its settings again.
  ApplyDisplaySettings();
  refreshScreen();
}

bool displayActive() { return Kit().displayTaken; }

void setTextMode(int mode) {
  if (mode < 1 || mode > 6) return;
  KitState& kit = Kit();
  kit.textMode = mode;
  if (kit.displayTaken) {
    // A text mode changes the number of rows, so the whole set is applied again and the windows
    // are refitted; a font or pointer mode only needs its own call.
    ApplyDisplaySettings();
    refreshScreen();
  }
}
int textMode() { return Kit().textMode; }

void setNoticeWayOut(std::vector<KeyCode> keys, const std::string& hint) {
  KitState& kit = Kit();
  kit.noticeWayOutKeys = std::move(keys);
  kit.noticeWayOutHint = hint;
  if (kit.displayTaken) kit.backend->setNoticeWayOut(kit.noticeWayOutKeys, kit.noticeWayOutHint);
}

void setFontMode(int mode) {
  if (mode != 0 && mode != 1) return;
  KitState& kit = Kit();
  kit.fontMode = mode;
  if (kit.displayTaken) {
    kit.backend->setFontMode(mode);
    refreshScreen();
  }
}
int fontMode() { return Kit().fontMode; }

void setPointerMode(int mode) {
  if (mode < 0 || mode > 2) return;
  KitState& kit = Kit();
  kit.pointerMode = mode;
  if (kit.displayTaken) {
    kit.backend->setPointer(mode, kit.busy);
    refreshScreen();
  }
}
int pointerMode() { return Kit().pointerMode; }

// Any entry of that name but a folder counts, looked at without opening it:
// a file the user cannot read would otherwise be replaced without the
// overwrite question, and opening a named pipe would block.
bool fileExists(const std::string& name) {
  struct stat info {};
  // lstat looks at a link itself, so a link whose target is missing still counts as an existing
  // entry.
  if (name.empty() || ::lstat(name.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return false;
  // The second look follows the link and overwrites info with the target's data, so the link test
  // has to come first. A link to a folder is treated as a folder.
  if (S_ISLNK(info.st_mode) && ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  return true;
}

// KitState lives as long as the process, so one test's windows, loops and modes would carry over
// into the next. The backend, the automation and the application stay as they are.
void ResetKitForTests() {
  KitState& kit = Kit();
  while (!kit.windows.empty()) kit.windows.back()->closeWindow();
  kit.loops.clear();
  kit.pointerMode = 0;
  kit.fontMode = 1;
  kit.textMode = 2;
  kit.busy = false;
  kit.mouseColumn = kit.mouseRow = -1;
  kit.dragging = nullptr;
  kit.fileDialogDirectory.clear();
  kit.screen.resize(80, 25);
}
