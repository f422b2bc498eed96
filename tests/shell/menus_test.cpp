// The five menus: their items as the user sees them, every shortcut key
// reaching its command, disabled items, and Esc with and without a menu.
#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace {

// One expected item. Its place in the table is its item number, counted from 1 with separators
// included, so a row added or moved here renumbers the ones after it.
struct Row {
  const char* text;  // nullptr: a separator
  // Compared as a whole with the item's flags after the fixture has started the program, so a flag
  // that startup sets or clears has to be entered here too.
  int flags;
  KeyCode key;
  // Separators carry an empty string instead of nullptr, because the help is compared for them as
  // well.
  const char* help;
};

// One expected menu. The pointer refers to the program's own menu object, which outlives the
// tests; nothing here owns it.
struct MenuTable {
  UiMenu* menu;
  const char* title;
  KeyCode altKey;  // opens the menu
  std::vector<Row> rows;
};

// Built on the first call and shared from then on. The order must be that of the menu bar, since a
// table's index is compared with MenuBar.openMenu(), and the index is found by pointer arithmetic
// on this one vector.
const std::vector<MenuTable>& Menus() {
  static const std::vector<MenuTable> menus = {
      {&FileMenu, "~File", 0x1821,
       {{"~Recieve", 0, 0x1813, "Recieve a file from the calculator"},
        {"~Send", 0, 0x181F, "Send a file to the calculator"},
        {nullptr, 0, 0, ""},
        {"E~xit", 0, 0x182D, "Exit Tessaro"}}},
      {&LcdMenu, "LC~D", 0x1820,
       {{"~Get LCD Capture", 0, 0x0C, "Captures the LCD display from the calculator"},
        {"~View LCD Capture", 1, 0x16, "Displays a previous capture"},
        {nullptr, 0, 0, ""},
        {"Save LCD Capture to .~BMP", 1, 0x02, "Saves the LCD capture as a .BMP file"},
        {"Save LCD Capture to .~PCX", 1, 0x18, "Saves the LCD capture as a .PCX file"},
        {"Save LCD Capture to .P~NG", 1, 0x0E, "Saves the LCD capture as a .PNG file"},
        {"L~ive LCD", 0, 0x17, "Shows the LCD display live until a key is pressed"}}},
      {&LinkMenu, "~Link", 0x1826,
       {{"~Test Parallel Link Cable", 0, 0x14, "Tests the link cable to make sure it is working properly"},
        {"~Autodetect Link Cable Port", 0, 0x01,
         "Attempts to autodetect the LPT port the link cable is hooked up to"},
        {nullptr, 0, 0, ""},
        {"Set Link Cable ~Port", 0, 0x10, "Sets the link LPT or COM port"},
        {"Link Cable ~Settings", 0, 0x0B, "Sets the cable and device of each port and the byte pause"}}},
      {&OptionsMenu, "~Options", 0x1818,
       {{"Dos ~box under windows", 4, 0x15, "Configure Tessaro to be ran in a DOS box under Windows"},
        {"~Full screen", 6, 0x06, "Configure Tessaro to be ran full screen"},
        {nullptr, 0, 0, ""},
        {"~Graphical mouse pointer", 6, 0x07, "Select this to have a graphical mouse pointer drawn"},
        {"~Textual mouse pointer", 4, 0x05, "Select this to have a textual mouse pointer drawn"},
        {nullptr, 0, 0, ""},
        {"~Standard font", 4, 0x13, "Select this to use the standard font"},
        {"G~raphical font", 6, 0x0A, "Select this to use the graphical font"},
        {nullptr, 0, 0, ""},
        {"Text mode 80x25, 8 pixels per character", 0, 0x1878,
         "Sets the text mode to 80x25 with a 8-pixel-wide font"},
        {"Text mode 80x25, 9 pixels per character", 2, 0x1879,
         "Sets the text mode to 80x25 with a 9-pixel-wide font"},
        {"Text mode 80x28, 8 pixels per character", 0, 0x187A,
         "Sets the text mode to 80x28 with a 8-pixel-wide font"},
        {"Text mode 80x28, 9 pixels per character", 0, 0x187B,
         "Sets the text mode to 80x28 with a 9-pixel-wide font"},
        {"Text mode 80x50, 8 pixels per character", 0, 0x187C,
         "Sets the text mode to 80x50 with a 8-pixel-wide font"},
        {"Text mode 80x50, 9 pixels per character", 0, 0x187D,
         "Sets the text mode to 80x50 with a 9-pixel-wide font"}}},
      {&HelpMenu, "~Help", 0x1823,
       {{"~Help", 0, 0x103B, "Help"}, {nullptr, 0, 0, ""}, {"~About", 0, 0x181E, "About Tessaro"}}},
  };
  return menus;
}

// Gives the text as the screen shows it: "E~xit" becomes "Exit". The argument is a copy, so the
// table keeps its marks.
std::string WithoutTilde(std::string text) {
  std::erase(text, '~');
  return text;
}

using MenusTest = ShellTest;

TEST_F(MenusTest, HoldTheirItemsInOrder) {
  ASSERT_EQ(MenuBar.menus().size(), Menus().size());
  for (std::size_t m = 0; m < Menus().size(); ++m) {
    const MenuTable& table = Menus()[m];
    SCOPED_TRACE(table.title);
    EXPECT_EQ(MenuBar.menus()[m], table.menu);
    EXPECT_EQ(table.menu->title(), table.title);
    // Stops the test on a mismatch, because the loop below runs to the menu's count and indexes
    // the table with it.
    ASSERT_EQ(table.menu->itemCount(), int(table.rows.size()));
    for (int item = 1; item <= table.menu->itemCount(); ++item) {
      // Items count from 1 and the vector from 0, so item 4 of the File menu, "E~xit", is rows[3].
      const Row& row = table.rows[item - 1];
      const UiMenu::Item& got = table.menu->allItems()[item - 1];
      SCOPED_TRACE(item);
      EXPECT_EQ(got.separator, row.text == nullptr);
      if (row.text) {
        EXPECT_EQ(got.text, row.text);
      }
      EXPECT_EQ(got.flags, row.flags);
      EXPECT_EQ(got.key, row.key);
      EXPECT_EQ(got.help, row.help);
    }
  }
}

// Each menu pulled down by its Alt key shows every item with its key name,
// and the status line shows the help of the highlighted item.
TEST_F(MenusTest, ShowItemsKeyNamesAndHelpOnTheStatusLine) {
  const int statusRow = ScreenRow(MainWindow, 21);
  for (const MenuTable& table : Menus()) {
    SCOPED_TRACE(table.title);
    Press({table.altKey});
    // Subtracting the first element's address gives the table's index, for example 2 for the Link
    // menu. Going on with the wrong menu open would only produce misleading failures.
    ASSERT_EQ(MenuBar.openMenu(), int(&table - &Menus()[0])) << ui.text();
    // Under the bar, each item's row shows its text and then its key name.
    for (const Row& row : table.rows) {
      if (!row.text) continue;
      const std::string text = WithoutTilde(row.text);
      int line = ScreenRow(MainWindow, 2);
      while (line < 25 && ui.row(line).find(text) == std::string::npos) ++line;
      // 25 means that no row from the start of the search down holds the text; reading that row
      // would be past the screen.
      ASSERT_LT(line, 25) << text << "\n" << ui.text();
      const std::string shown = ui.row(line);
      // The search for the key name starts behind the item's text, so a match inside the text
      // itself does not count.
      EXPECT_NE(shown.find(keyName(row.key), shown.find(text) + text.size()), std::string::npos)
          << text << " lacks " << keyName(row.key) << "\n" << ui.text();
    }
    // Walk the highlight once round the menu.
    std::vector<int> seen;
    // One Down for each row, separators counted, which is at least as many steps as there are
    // items to reach.
    for (std::size_t step = 0; step < table.rows.size(); ++step) {
      const int item = MenuBar.highlightedItem();
      // The item number is used as an index below, so a menu without a highlight has to stop the
      // test here.
      ASSERT_GE(item, 1);
      const Row& row = table.rows[item - 1];
      EXPECT_NE(ui.row(statusRow).find(row.help), std::string::npos)
          << "item " << item << ": " << ui.row(statusRow);
      seen.push_back(item);
      Press({Key::Down});
    }
    // Separators and disabled items need not be visited. In the LCD menu that leaves items 1 and 7
    // as the ones the walk must have reached.
    for (int item = 1; item <= int(table.rows.size()); ++item)
      if (table.rows[item - 1].text && !(table.rows[item - 1].flags & ItemDisabled)) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), item), seen.end()) << "item " << item;
      }
    Press({Key::Esc});
    EXPECT_EQ(MenuBar.openMenu(), -1);
    // The position is checked, not just the presence: the normal status text has to be back and
    // start at column 2.
    EXPECT_EQ(ui.row(statusRow).find(MainStatusText), 2u) << ui.row(statusRow);
  }
  EXPECT_TRUE(CommandLog.empty());
}

// Shortcut keys given as the raw codes the user's keyboard produces.
struct Shortcut {
  KeyCode key;
  const char* command;  // as recorded
};

TEST_F(MenusTest, EveryShortcutReachesItsCommand) {
  // These four start out disabled and would ignore their keys. TearDown puts the saved flags back,
  // so later tests find them disabled again.
  for (int item : {2, 4, 5, 6}) clearItemFlags(LcdMenu, item, ItemDisabled);
  // The number after "options" is the item's place with separators counted: 0x07 belongs to the
  // fourth row and gives "options 4". "live" also goes through Record, so its missing " framed"
  // shows that it runs without the transfer window on top.
  const Shortcut shortcuts[] = {
      {0x1813, "receive framed"}, {0x181F, "send framed"}, {0x0C, "capture framed"},
      {0x16, "view"},             {0x02, "bmp"},           {0x18, "pcx"},
      {0x0E, "png"},              {0x17, "live"},
      {0x14, "test"},             {0x01, "detect"},        {0x15, "options 1"},
      {0x06, "options 2"},        {0x07, "options 4"},     {0x05, "options 5"},
      {0x13, "options 7"},        {0x0A, "options 8"},     {0x1878, "options 10"},
      {0x1879, "options 11"},     {0x187A, "options 12"},  {0x187B, "options 13"},
      {0x187C, "options 14"},     {0x187D, "options 15"},
  };
  for (const Shortcut& s : shortcuts) {
    // Starting empty for each key lets the comparison below prove that the key ran one command,
    // once.
    CommandLog.clear();
    Press({s.key});
    EXPECT_EQ(CommandLog, std::vector<std::string>{s.command}) << "key 0x" << std::hex << s.key;
    // The framed commands saw this window open; it must be closed again by the time the key has
    // been handled.
    EXPECT_FALSE(TransferWindow.isOpen());
    EXPECT_EQ(openWindows().back(), &MainWindow);
  }
}

// These items have no recorder in MenuCommands, so the real windows open. Each is closed before
// the next key, which then starts from the main window.
TEST_F(MenusTest, ShortcutsOpenThePortWindowTheHelpWindowAndAbout) {
  Press({0x10});
  EXPECT_EQ(openWindows().back(), &PortWindow);
  PortWindow.closeWindow();
  Press({0x103B});
  EXPECT_EQ(openWindows().back(), &HelpWindow);
  HelpWindow.closeWindow();
  // Queued before the key, because the box comes up while Press is still dispatching.
  ui.answerNextBox(BoxOk);
  Press({0x181E});
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].title, "About");
  EXPECT_TRUE(CommandLog.empty());
}

// Before the first capture the viewer and the three savers are disabled:
// their keys, their hot keys in the open menu and Enter on them do nothing.
TEST_F(MenusTest, DisabledItemsDoNothing) {
  Press({Key::Ctrl('V'), Key::Ctrl('B'), Key::Ctrl('X'), Key::Ctrl('N')});
  Press({Key::Alt('d'), 'v'});
  // The leading Esc relies on the menu being still open after the ignored hot key. With no menu
  // open Esc would exit the program, and the check for the main window at the end would fail.
  Press({Key::Esc, Key::Alt('d'), 'b'});
  Press({Key::Esc, Key::Alt('d'), 'p'});
  Press({Key::Esc, Key::Alt('d'), 'n'});
  Press({Key::Esc});
  // Chosen by a direct call with no menu open, so the refusal has to come from the item and not
  // from the key handling.
  LcdMenu.chooseItem(2);
  EXPECT_TRUE(CommandLog.empty());
  EXPECT_TRUE(ui.dialogs().empty());
  EXPECT_EQ(openWindows().back(), &MainWindow);

  // Once enabled (as the first capture does) the same key works.
  clearItemFlags(LcdMenu, 2, ItemDisabled);
  Press({Key::Ctrl('V')});
  // A single entry also shows that the earlier presses were dropped, not held until the item was
  // enabled.
  EXPECT_EQ(CommandLog, std::vector<std::string>{"view"});
}

TEST_F(MenusTest, SeparatorsDoNothing) {
  for (const MenuTable& table : Menus())
    for (int item = 1; item <= int(table.rows.size()); ++item)
      if (!table.rows[item - 1].text) table.menu->chooseItem(item);
  EXPECT_TRUE(CommandLog.empty());
  EXPECT_EQ(openWindows().back(), &MainWindow);
}

// The program's event loop, fed with keys: whether it was still waiting for
// input when the keys ran out (it then ends), or had ended by itself.
class EventLoopTest : public ShellTest {
 protected:
  // Queues all keys, then runs the real loop until it ends. The idle callback fires only if the
  // loop runs out of input, so false means that a key ended the loop. atIdle runs at that moment,
  // while the loop is still active.
  bool WaitedForMoreInput(const std::vector<KeyCode>& keys, std::function<void()> atIdle = {}) {
    bool idle = false;
    ui.onIdle([&] {
      idle = true;
      if (atIdle) atIdle();
    });
    // Without this the loop would go on waiting for input whenever the keys do not end the
    // program.
    ui.endLoopsWhenIdle(true);
    for (KeyCode key : keys) ui.key(key);
    Application.runEventLoop();
    return idle;
  }
};

TEST_F(EventLoopTest, EscWithAMenuOpenOnlyClosesTheMenu) {
  // Both start false, so the test also fails if the idle callback never runs.
  bool menuClosed = false, mainOpen = false;
  EXPECT_TRUE(WaitedForMoreInput({Key::Alt('f'), Key::Esc}, [&] {
    menuClosed = MenuBar.openMenu() == -1;
    mainOpen = MainWindow.isOpen();
  }));
  EXPECT_TRUE(menuClosed);
  EXPECT_TRUE(mainOpen);
  EXPECT_TRUE(CommandLog.empty());
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct ExitWay {
  const char* name;
  std::vector<KeyCode> keys;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExitWay. It makes failures show the name and not the raw bytes of the struct.
void PrintTo(const ExitWay& way, std::ostream* out) { *out << way.name; }

class ExitTest : public EventLoopTest, public ::testing::WithParamInterface<ExitWay> {};

TEST_P(ExitTest, EndsTheEventLoopAndLeavesAClearedScreen) {
  // Only the increase counts, as the backend may have been stopped before this point.
  const int stopsBefore = ui.backend().stops;
  EXPECT_FALSE(WaitedForMoreInput(GetParam().keys));
  EXPECT_TRUE(openWindows().empty());
  EXPECT_GT(ui.backend().stops, stopsBefore);
  EXPECT_EQ(ui.screen().width(), 80);
  EXPECT_EQ(ui.screen().height(), 25);
  for (int row = 0; row < 25; ++row)
    EXPECT_EQ(ui.row(row), std::string(80, ' ')) << "row " << row;
  EXPECT_TRUE(CommandLog.empty());
}

// The first argument is left empty, so the tests carry no prefix and end in the name of the way,
// as in "/AltX". In FileMenuExit the 'x' is the letter marked in "E~xit"; in ExitButtonHotKey the
// same key comes with no menu open.
INSTANTIATE_TEST_SUITE_P(, ExitTest,
                         ::testing::Values(ExitWay{"Esc", {Key::Esc}}, ExitWay{"AltX", {0x182D}},
                                           ExitWay{"FileMenuExit", {Key::Alt('f'), 'x'}},
                                           ExitWay{"CloseBoxKey", {Key::AltF4}},
                                           ExitWay{"ExitButtonHotKey", {'x'}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
