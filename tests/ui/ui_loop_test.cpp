// The application's lifecycle: event loops (nested and modal), the end of
// the outermost loop, idle handling of the headless display, display
// settings, pointer, mouse on windows, and the life log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/headless_backend.h"

namespace {

// Drives windows, buttons and mouse handling on a scripted display and checks the resulting cells,
// window positions and handler logs. Keys and mouse events are queued first and take effect only
// when runEventLoop or runPending dispatches them, so a check placed before that call would see
// the old state. Window positions count from 1 while screen cells and mouse positions count from
// 0: a window at column 2, row 2 has its frame corner in cell (1, 1). Several tests work through
// process-wide state such as the current application, text mode, pointer and environment, so the
// order of their steps matters.
bool ScreenIsBlank(const CellGrid& grid) {
  for (int r = 0; r < grid.height(); ++r)
    for (int c = 0; c < grid.width(); ++c)
      if (!(grid.at(c, r) == Cell{})) return false;
  return true;
}

TEST(UiLoopTest, InitialiseClearsToDesktopAndLoopEndLeavesClearedScreen) {
  HeadlessUi ui;
  EXPECT_TRUE(ui.backend().running);
  EXPECT_EQ(ui.screen().height(), 25);
  EXPECT_EQ(ui.cell(40, 12), (Cell{U' ', Colour::LightGrey, Colour::DarkGrey}));
  EXPECT_EQ(ui.backend().font, 1) << "graphical font by default";

  // A 50-row mode is chosen first so that the 25 rows checked after the loop prove a reset.
  setTextMode(5);
  UiWindow main(9, 2, 2, 77, 22, "Main", true, false, true);
  UiPushButton exit(main, 37, 17, 6, "E~xit", ButtonCancel);
  UiWindow port(9, 25, 7, 35, 15, "Port", false, false, true);
  exit.setPressHandler([] { quitEventLoop(); });
  main.openWindow();
  port.openWindow();
  // Ctrl+C is ignored. The port window is active: main's hot key and Esc
  // do nothing there; a click brings main up.
  ui.keys({Key::Ctrl('C'), 'x', Key::Esc});
  // Port starts at cell column 24, so column 5 belongs to main alone and the click raises it. The
  // next Esc then reaches the Cancel button, whose handler ends the loop.
  ui.click(5, 10);
  ui.key(Key::Esc);
  CurrentUiApplication()->runEventLoop();

  // No handler closes the windows; leaving the outermost loop does it.
  EXPECT_TRUE(openWindows().empty());
  EXPECT_FALSE(main.isOpen());
  EXPECT_FALSE(ui.backend().running) << "display given back";
  EXPECT_EQ(ui.screen().width(), 80);
  EXPECT_EQ(ui.screen().height(), 25) << "80x25 even after a 50-row mode";
  EXPECT_TRUE(ScreenIsBlank(ui.screen()));
}

TEST(UiLoopTest, NestedLoopsAndModalWindows) {
  HeadlessUi ui;
  UiWindow main(9, 2, 2, 77, 22, "Main", true, false, true);
  UiPushButton go(main, 13, 6, 10, "~Go");
  UiPushButton quit(main, 13, 10, 10, "~Quit");
  // The second flag makes the window modal: openWindow runs a loop of its own and comes back only
  // after closeWindow.
  UiWindow dialog(9, 20, 8, 40, 8, "Modal", false, true, true);
  UiPushButton done(dialog, 15, 4, 8, "~Done", ButtonDefault);
  std::string log;
  go.setPressHandler([&] {
    log += "open ";
    dialog.openWindow();  // returns when the dialog closes
    log += "closed ";
  });
  done.setPressHandler([&] {
    log += "done ";
    dialog.closeWindow();
  });
  quit.setPressHandler([&] {
    log += "quit ";
    quitEventLoop();
  });
  main.openWindow();
  // Inside the modal loop 'q' is not main's: the dialog has no such key,
  // and clicks on the main window are ignored.
  ui.keys({'g', 'q'});
  // Main's frame corner is cell (1, 1) and Quit sits at offset (13, 10), so this is Quit's first
  // cell. The dialog begins at column 19 and does not cover it, so only modality can stop the
  // press.
  ui.click(14, 11);
  // Enter presses the dialog's default button, which closes it and lets the Go handler finish. The
  // last 'q' is then main's again and ends the outer loop.
  ui.keys({Key::Enter, 'q'});
  CurrentUiApplication()->runEventLoop();
  EXPECT_EQ(log, "open done closed quit ");

  // quitEventLoop ends the innermost loop only.
  CurrentUiApplication()->initialise();
  main.openWindow();
  log.clear();
  go.setPressHandler([&] {
    log += "inner ";
    CurrentUiApplication()->runEventLoop();
    log += "back ";
  });
  // 'g' starts the inner loop, the first 'q' ends it and lets the handler log "back ", and the
  // second 'q' ends the outer loop.
  ui.keys({'g', 'q', 'q'});
  CurrentUiApplication()->runEventLoop();
  EXPECT_EQ(log, "inner quit back quit ");

  // Dispatching what is queued reports a quit instead of losing it.
  CurrentUiApplication()->initialise();
  main.openWindow();
  ui.key('q');
  EXPECT_TRUE(ui.runPending());
  // The quit is reported once; a second call finds nothing left to dispatch.
  EXPECT_FALSE(ui.runPending());
}

TEST(UiLoopTest, IdleDisplayEndsLoopsOrRunsTheIdleAction) {
  HeadlessUi ui;
  UiWindow main(9, 2, 2, 77, 22, "Main", true, false, true);
  UiPushButton exit(main, 37, 17, 6, "E~xit");
  int presses = 0;
  exit.setPressHandler([&] { ++presses; });
  main.openWindow();
  std::string seen;
  // The action runs once, when the queue is empty. Its 'x' gives the loop one more event to handle
  // before the display is idle again.
  ui.onIdle([&] {
    seen = ui.row(1);  // the screen as shown while waiting
    ui.key('x');
  });
  // Without this setting, running out of input is a fatal error, as the next test expects.
  ui.endLoopsWhenIdle(true);
  CurrentUiApplication()->runEventLoop();
  EXPECT_EQ(presses, 1) << "the idle action's key was handled";
  EXPECT_NE(seen.find("Main"), std::string::npos);
  EXPECT_FALSE(ui.backend().running) << "the loop then ended for want of input";
}

TEST(UiLoopDeathTest, WaitingWithNothingScriptedFailsLoudly) {
  EXPECT_DEATH(
      {
        HeadlessUi ui;
        UiWindow main(9, 2, 2, 40, 10, "Stuck here", false, false, true);
        main.openWindow();
        CurrentUiApplication()->runEventLoop();
      },
      "waits for input.*Stuck here");
}

TEST(UiLoopDeathTest, DisplayThatCannotStartEndsWithCodeOne) {
  // The backend is used directly because HeadlessUi starts the display in its constructor, too
  // early to set failStart.
  EXPECT_EXIT(
      {
        HeadlessBackend display;
        display.failStart = true;
        UseUiBackend(display);
        UiApplication application(0);
        application.initialise();
      },
      testing::ExitedWithCode(1), "display cannot be started");
}

TEST(UiDisplayTest, TextModesFontSuspendAndResume) {
  HeadlessUi ui;
  ui.backend().maxRows = 50;
  UiWindow main(9, 2, 2, 77, 22, "Main", true, false, true);
  main.openWindow();
  EXPECT_EQ(textMode(), 2);
  struct Case {
    int mode, rows;
  } cases[] = {{1, 25}, {3, 28}, {4, 28}, {5, 50}, {6, 50}, {2, 25}, {9, 25}};
  for (const Case& c : cases) {
    setTextMode(c.mode);
    EXPECT_EQ(ui.screen().height(), c.rows) << c.mode;
  }
  setTextMode(5);
  EXPECT_EQ(ui.screen().rowText(1, 1, 1), "╔") << "windows keep their cells";
  EXPECT_EQ(ui.cell(10, 40), (Cell{U' ', Colour::LightGrey, Colour::DarkGrey}))
      << "rows below show the desktop";
  // Windows dragged low come back into sight when rows go, open or not.
  UiWindow low(9, 25, 30, 35, 15, "Low", false, false, true);
  UiWindow later(9, 23, 40, 38, 7, "Later", false, false, true);
  low.openWindow();
  // With 15 rows from row 36 the window ends exactly on row 50, and the other one does too: 44 + 7
  // - 1 = 50. Both fit now and neither fits in 28 rows.
  low.moveTo(25, 36);
  later.moveTo(23, 44);
  ASSERT_EQ(std::make_pair(low.row(), later.row()), std::make_pair(36, 44));
  ui.backend().maxRows = 28;
  setTextMode(6);
  EXPECT_EQ(ui.screen().height(), 28) << "what the backend can give";
  // The lowest row at which the whole window fits: 14 + 15 - 1 = 28.
  EXPECT_EQ(low.row(), 28 + 1 - 15);
  EXPECT_EQ(low.column(), 25);
  EXPECT_EQ(main.row(), 2) << "a window that fits keeps its place";
  later.openWindow();
  EXPECT_EQ(later.row(), 28 + 1 - 7);
  later.closeWindow();
  low.closeWindow();

  setFontMode(0);
  EXPECT_EQ(ui.backend().font, 0);
  EXPECT_EQ(fontMode(), 0);

  suspendDisplay();
  EXPECT_FALSE(ui.backend().running);
  EXPECT_TRUE(ScreenIsBlank(ui.screen()));
  EXPECT_EQ(ui.screen().height(), 25);
  // Overwritten so that the check after resuming proves the font was set again, not merely left
  // alone.
  ui.backend().font = -1;
  resumeDisplay();
  EXPECT_TRUE(ui.backend().running);
  EXPECT_EQ(ui.backend().font, 0) << "the chosen font again";
  EXPECT_EQ(ui.screen().height(), 28) << "the chosen mode again";
  EXPECT_EQ(ui.screen().rowText(1, 1, 1), "╔") << "windows redrawn";
}

TEST(UiDisplayTest, PointerModesAndBusyShape) {
  HeadlessUi ui;
  UiWindow main(9, 30, 10, 30, 5, "Main", false, false, true);
  UiStaticText text(main, 2, 2, "Pointed at");
  main.openWindow();
  // The window's frame corner is cell (29, 9), and the text's offset of (2, 2) leads to (31, 11).
  ui.mouse(MouseEvent::Move, 31, 11);  // on the "P"
  ui.runPending();
  // The graphical pointer colours the cell and leaves its character.
  EXPECT_EQ(ui.cell(31, 11), (Cell{U'P', Colour::Black, Colour::Yellow}));
  setBusyPointer(1);
  EXPECT_EQ(busyPointer(), 1);
  // No runPending comes before this check, so setBusyPointer itself must redraw the pointer.
  EXPECT_EQ(ui.cell(31, 11), (Cell{U'P', Colour::White, Colour::Red})) << "busy shown at once";
  main.closeWindow();
  ui.mouse(MouseEvent::Move, 40, 12);
  ui.runPending();
  EXPECT_TRUE(ui.backend().pointerBusy);
  setPointerMode(1);
  // The desktop's two colours are swapped here although the pointer is still busy; the busy
  // colours belong to the graphical pointer.
  EXPECT_EQ(ui.cell(40, 12), (Cell{U' ', Colour::DarkGrey, Colour::LightGrey})) << "inverted";
  setPointerMode(2);
  EXPECT_EQ(ui.backend().pointer, 2);
  EXPECT_EQ(ui.cell(40, 12), (Cell{U' ', Colour::LightGrey, Colour::DarkGrey})) << "terminal's own";
  setBusyPointer(0);
}

TEST(UiMouseTest, DragByTitleCloseBoxAndRaising) {
  HeadlessUi ui;
  UiWindow main(9, 2, 2, 60, 20, "Main", true, false, true);
  UiWindow port(9, 25, 7, 35, 12, "Port", false, false, true);
  UiWindow fixed(9, 5, 15, 20, 5, "Fixed", false, false, false);
  int closes = 0;
  port.setCloseHandler([&] {
    ++closes;
    port.closeWindow();
  });
  main.openWindow();
  port.openWindow();

  // The drag moves the window by the pointer's travel, 40 to 30 and 6 to 3, so it ends at column
  // 15, row 4.
  ui.mouse(MouseEvent::Press, 40, 6);  // port's title bar
  ui.mouse(MouseEvent::Drag, 30, 3);
  ui.mouse(MouseEvent::Release, 30, 3);
  ui.runPending();
  EXPECT_EQ(port.column(), 25 - 10);
  EXPECT_EQ(port.row(), 7 - 3);

  ui.click(5, 10);  // on the main window: it comes to the top
  ui.runPending();
  EXPECT_EQ(openWindows().back(), &main);
  // The moved frame starts at cell column 14, which puts the close box at columns 16 to 18.
  ui.click(17, 3);  // port's close box at its new place ([■] at columns 2..4)
  ui.runPending();
  EXPECT_EQ(closes, 0) << "covered by the main window there";
  // Opening a window that is already open raises it, so the same click now reaches the close box.
  port.openWindow();
  ui.click(17, 3);
  ui.runPending();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(port.isOpen());

  fixed.openWindow();
  ui.mouse(MouseEvent::Press, 10, 14);
  ui.mouse(MouseEvent::Drag, 20, 5);
  ui.runPending();
  EXPECT_EQ(fixed.column(), 5) << "not movable";

  // Alt+F4 runs the close handler; no handler, no effect.
  port.openWindow();
  ui.key(Key::AltF4);
  ui.runPending();
  EXPECT_EQ(closes, 2);
  fixed.openWindow();
  ui.key(Key::AltF4);
  ui.runPending();
  EXPECT_TRUE(fixed.isOpen());
}

TEST(UiLifeLogTest, BuildAndDestroyOrderInMemoryAndFile) {
  std::string path = (std::filesystem::temp_directory_path() / "tessaro_ui_log_test.txt").string();
  std::remove(path.c_str());
  // Set before the first object is built, so that its line reaches the file as well.
  setenv("TESSARO_UI_LOG", path.c_str(), 1);
  clearUiLifeLog();
  {
    // Leaving this block destroys the objects in reverse order of building, which is why the
    // expected list mirrors itself.
    UiApplication application(0);
    UiWindow window(9, 2, 2, 40, 10, "Win", false, false, true);
    UiPushButton button(window, 1, 1, 6, "~Ok");
    UiStaticText text(window, 1, 3, "[c0]Hi");
    UiMenuBar bar(window);
    static const MenuItemSpec items[] = {{"~A", 0, 0, "a"}, {nullptr, 0, 0, nullptr}};
    UiMenu menu(bar, "~File", items);
    UiHelpWindow help(2, 2, 1, 76, 24, "Help");
  }
  unsetenv("TESSARO_UI_LOG");
  std::vector<std::string> expected = {
      "built Application \"\"",         "built Window \"Win\"",
      "built PushButton \"~Ok\"",       "built StaticText \"[c0]Hi\"",
      "built MenuBar \"\"",             "built Menu \"~File\"",
      "built HelpWindow \"Help\"",      "destroyed HelpWindow \"Help\"",
      "destroyed Menu \"~File\"",       "destroyed MenuBar \"\"",
      "destroyed StaticText \"[c0]Hi\"", "destroyed PushButton \"~Ok\"",
      "destroyed Window \"Win\"",       "destroyed Application \"\"",
  };
  EXPECT_EQ(uiLifeLog(), expected) << "the help window's own buttons do not log";
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
  std::remove(path.c_str());
}

// Whatever would be replaced counts, so the overwrite question is asked for
// it: an unreadable file, a named pipe (never opened, so nothing blocks), a
// dangling link. Folders do not.
TEST(UiFilesTest, FileExistsForEverythingASaveWouldReplace) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tessaro_ui_exists_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "there.85g") << "x";
  std::ofstream(dir / "locked.85g") << "x";
  fs::permissions(dir / "locked.85g", fs::perms::none);
  ASSERT_EQ(::mkfifo((dir / "pipe.85g").c_str(), 0600), 0);
  // The target is never created. The link must count although its target does not, so existence is
  // judged by the link itself.
  fs::create_symlink(dir / "missing.85g", dir / "dangling.85g");
  // Here the link has to be followed: it leads to a folder, and so does not count.
  fs::create_directory_symlink(dir / "folder", dir / "to-folder");
  for (const char* name : {"there.85g", "locked.85g", "pipe.85g", "dangling.85g"})
    EXPECT_TRUE(fileExists((dir / name).string())) << name;
  for (const char* name : {"missing.85g", "folder", "to-folder"})
    EXPECT_FALSE(fileExists((dir / name).string())) << name;
  EXPECT_FALSE(fileExists(""));
  fs::remove_all(dir);
}

}  // namespace
