// HelpWindow on small hand-built help files, as the user sees it: which
// topic it opens on, the buttons, links and their colours, Tab and Enter,
// the history, the errors shown in the view, F1 and the Help menu.
#include "shell/help_window.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/shell/help_files.h"
#include "tests/shell/shell_fixture.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder for its help files and reads the result from the screen.
// HelpWindow itself is a global object and not a member, so a test sets its file before looking at
// it.
class HelpWindowTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tessaro-help-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // The shell is torn down first, while the help file is still in its folder.
    ShellTest::TearDown();
    fs::remove_all(dir);
  }

  std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "test.hlp") {
    std::string path = dir + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the path is returned. The default name makes a second Show in one test replace
    // the first file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Sets the file and opens the window on it.
  void Show(const std::vector<HandTopic>& topics) {
    path = Write(BuildHelpFile(topics));
    HelpWindow.setHelpFile(path);
    openWindow(HelpWindow);
    ui.refresh();
  }

  // The view's title row and its text rows (window row 3 on, column 1 on).
  static constexpr int ViewColumn = 2, ViewRow = 3, ViewColumns = 73;
  std::string Title() { return Trimmed(ui.screen().rowText(ViewRow, ViewColumn, ViewColumns)); }
  // Counts rows from the top of the view as drawn: once the view has scrolled, row 0 is no longer
  // the first line of the text.
  std::string Line(int row) {
    return Trimmed(ui.screen().rowText(ViewRow + 1 + row, ViewColumn, ViewColumns));
  }
  const Cell& TextCell(int column, int row) {
    return ui.cell(ViewColumn + column, ViewRow + 1 + row);
  }
  // Takes blanks off both ends, so Title and Line say nothing about where in the row a text
  // stands; tests that care about columns use TextCell. A row of blanks gives an empty string.
  static std::string Trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first);
  }
  bool Enabled(UiHelpWindow::Button which) { return HelpWindow.button(which).enabled(); }

  std::string dir, path;
};

using Button = UiHelpWindow::Button;

TEST_F(HelpWindowTest, OpensOnContentsElseOnIndexElseOnNothing) {
  struct Case {
    const char* what;
    std::vector<HandTopic> topics;
    // An empty title and line mean that no topic was opened, which is not the same as the message
    // for a missing topic.
    const char* title;
    const char* firstLine;
    bool contents, index;
  } cases[] = {
      {"Contents and Index",
       {{"Index", "All topics\ni\n<>\n"}, {"Contents", "Main\nc\n<>\n"}},
       "Main",
       "c",
       true,
       true},
      {"only Index: the title is the kit's word",
       {{"Index", "All topics\ni\n<>\n"}},
       "Index",
       "i",
       false,
       true},
      {"neither", {{"Other", "Other\no\n<>\n"}}, "", "", false, false},
      {"\"contents\" in any case", {{"cONTENTs", "Main\nc\n<>\n"}}, "Main", "c", true, false},
  };
  for (const Case& c : cases) {
    // The window may still be open from the case before, so this also checks that a new file
    // replaces the old topic and its buttons.
    Show(c.topics);
    EXPECT_EQ(Title(), c.title) << c.what;
    EXPECT_EQ(Line(0), c.firstLine) << c.what;
    EXPECT_EQ(Enabled(Button::Contents), c.contents) << c.what;
    EXPECT_EQ(Enabled(Button::Index), c.index) << c.what;
    EXPECT_FALSE(Enabled(Button::Back)) << c.what;
    // No next or previous topic: both stay disabled.
    EXPECT_FALSE(Enabled(Button::Previous)) << c.what;
    EXPECT_FALSE(Enabled(Button::Next)) << c.what;
    // Keys on a text without links (or on no text) change nothing.
    Press({Key::Tab, Key::ShiftTab, Key::Enter, Key::Down, Key::End});
    EXPECT_EQ(Title(), c.title) << c.what;
    // The topic the window opens on is no step in the history, so Back has nowhere to go yet.
    EXPECT_EQ(HelpWindow.historySize(), 0u) << c.what;
  }
}

TEST_F(HelpWindowTest, ErrorsAreShownInTheViewTitledWithTheNameHandedOver) {
  auto good = BuildHelpFile({{"Contents", "Main\nc\n<>\n"}});
  auto spoiled = good;
  SetWord(spoiled, HandFile::Root, 7);  // a leaf as root
  // The test program's folder, as an installed program's bin/.
  fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  struct Case {
    const char* what;
    std::string name;
    const char* message;
    std::vector<std::string> places;  // said under a missing file
  } cases[] = {
      {"no such file", dir + "/missing.hlp", "Help file not found.", {dir + "/missing.hlp"}},
      {"a name without a folder is looked for beside the program, then in ../share/tessaro",
       "no-such-file.hlp",
       "Help file not found.",
       {(bin / "no-such-file.hlp").string(),
        (bin.parent_path() / "share/tessaro/no-such-file.hlp").string()}},
      {"another signature", Write({'J', 'P', 'H', 'L', 'P', '3', '8', 0, 0}, "old.hlp"),
       "Invalid help file.", {}},
      {"shorter than the signature", Write({'J', 'P'}, "short.hlp"), "Invalid help file.", {}},
      {"a malformed tree", Write(spoiled, "tree.hlp"), "Invalid help file.", {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(HelpWindow.setHelpFile(c.name)) << c.what;
    openWindow(HelpWindow);
    ui.refresh();
    EXPECT_EQ(Title(), c.name) << c.what;
    EXPECT_EQ(Line(0), c.message) << c.what;
    EXPECT_EQ(Line(1), "") << c.what;
    int row = 2;
    if (!c.places.empty()) {
      EXPECT_EQ(Line(row++), "Tessaro looked for it at:") << c.what;
      for (const std::string& place : c.places) EXPECT_EQ(Line(row++), place) << c.what;
    }
    EXPECT_EQ(Line(row), "") << c.what;
    for (Button which :
         {Button::Contents, Button::Index, Button::Back, Button::Previous, Button::Next})
      EXPECT_FALSE(Enabled(which)) << c.what;
  }
}

TEST_F(HelpWindowTest, LinksShowOnlyTheirTextInTheirOwnColourAndTabSelectsThem) {
  Show({{"Contents",
         "Main\nsee [..the cable test]<0001> now, or [..this]<0002>.\nplain\n"
         "[..last]<0001>\n<>\n"},
        {"Cable", "Cable test\nc\n<>\n"},
        {"This", "This\nt\n<>\n"}});
  EXPECT_EQ(Line(0), "see the cable test now, or this.");
  // The "s" of "see" belongs to no link, so its colours stand for plain text in the checks below.
  const Cell& window = TextCell(0, 0);
  EXPECT_EQ(TextCell(4, 0).fg, Colour::Yellow);   // "t" of the link
  EXPECT_EQ(TextCell(17, 0).fg, Colour::Yellow);  // its last "t"
  EXPECT_EQ(TextCell(18, 0), (Cell{U' ', window.fg, window.bg}));
  EXPECT_EQ(TextCell(3, 0).fg, window.fg);

  // Tab: the first link right of the cursor, then the next line's, wrapping.
  struct Step {
    KeyCode key;
    int row, column;
  } steps[] = {{Key::Tab, 0, 4},      {Key::Tab, 0, 27},     {Key::Tab, 2, 0},
               {Key::Tab, 0, 4},      {Key::ShiftTab, 2, 0}, {Key::ShiftTab, 0, 27},
               {Key::ShiftTab, 0, 4}, {Key::ShiftTab, 2, 0}};
  for (const Step& step : steps) {
    Press({step.key});
    EXPECT_EQ(HelpWindow.view().cursorRow(), step.row);
    EXPECT_EQ(HelpWindow.view().cursorColumn(), step.column);
    // The selected link in its own colours, the others as links.
    EXPECT_EQ(TextCell(step.column, step.row).bg, Colour::Blue);
    // Checks the first link after every step, so a link that keeps its selected colours once the
    // cursor has moved on is caught.
    bool firstSelected = step.row == 0 && step.column == 4;
    EXPECT_EQ(TextCell(4, 0).bg, firstSelected ? Colour::Blue : window.bg);
    EXPECT_EQ(TextCell(4, 0).fg, firstSelected ? Colour::White : Colour::Yellow);
  }

  // The last step left the cursor on row 2, so the first Tab wraps to column 4 and the second
  // reaches column 27.
  Press({Key::Tab, Key::Tab});  // "this"
  Press({Key::Enter});
  EXPECT_EQ(Title(), "This");
  EXPECT_TRUE(Enabled(Button::Back));
  EXPECT_EQ(HelpWindow.historySize(), 1u);
}

TEST_F(HelpWindowTest, AClickOnALinkFollowsItAndAClickBesideItDoesNot) {
  Show({{"Contents", "Main\nsee [..this]<0001> here\n<>\n"}, {"This", "This\nt\n<>\n"}});
  // "see " fills columns 0 to 3 and the link columns 4 to 7, so column 3 is the nearest miss and
  // column 6 a hit inside the word.
  ui.click(ViewColumn + 3, ViewRow + 1);  // the blank before the link
  ui.runPending();
  EXPECT_EQ(Title(), "Main");
  ui.click(ViewColumn + 6, ViewRow + 1);
  ui.runPending();
  EXPECT_EQ(Title(), "This");
}

TEST_F(HelpWindowTest, PreviousNextContentsAndIndexButtons) {
  // The last two numbers of a topic are its next and its previous one, 0xFFFF for none: the three
  // form a chain 0, 1, 2. The bit positions 0, 5 and 8 differ, so showing a topic also depends on
  // its own start bit.
  Show({{"Contents", "Main\nc\n<>\n", 0, 1, 0xFFFF},
        {"Second", "Second\ns\n<>\n", 5, 2, 0},
        {"Index", "Topics A-Z\ni\n<>\n", 8, 0xFFFF, 1}});
  EXPECT_FALSE(Enabled(Button::Previous));
  EXPECT_TRUE(Enabled(Button::Next));
  Press({'n'});
  EXPECT_EQ(Title(), "Second");
  EXPECT_TRUE(Enabled(Button::Previous));
  Press({'n'});
  EXPECT_EQ(Title(), "Index");  // the kit's word, not the first line
  EXPECT_EQ(Line(0), "i");
  EXPECT_FALSE(Enabled(Button::Next));
  // The buttons take their letter with Alt as well as alone.
  Press({Key::Alt('p')});
  EXPECT_EQ(Title(), "Second");
  Press({'c'});
  EXPECT_EQ(Title(), "Main");
  Press({'i'});
  EXPECT_EQ(Title(), "Index");
  // Five moves, five entries: two by Next, one each by Previous, Contents and Index. Going to the
  // previous topic is a new step too and does not take one back.
  EXPECT_EQ(HelpWindow.historySize(), 5u);
  // The focus stays on the text view after each button.
  EXPECT_EQ(HelpWindow.focusedControl(), &HelpWindow.view());
}

TEST_F(HelpWindowTest, GoingToTheTopicShownAddsNothing) {
  Show({{"Contents", "Main\n[..again]<0000>\n<>\n"}});
  // Tries both ways to the topic already shown: its link to itself, then the Contents button.
  Press({Key::Tab, Key::Enter, 'c'});
  EXPECT_EQ(Title(), "Main");
  EXPECT_EQ(HelpWindow.historySize(), 0u);
  EXPECT_FALSE(Enabled(Button::Back));
}

TEST_F(HelpWindowTest, BackReturnsFromAMissingTopicWithScrollAndCursor) {
  std::string text = "Main\n";
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + "\n";
  // The 40 lines before it make this row 40, shown as "nowhere outside next" with the links at
  // columns 0, 8 and 16. FFFF and 9 both name no topic in a file of two.
  text += "[..nowhere]<FFFF> [..outside]<0009> [..next]<0001>\n<>\n";
  Show({{"Contents", text, 0, 1, 0xFFFF}, {"Next", "Next\nn\n<>\n", 3}});
  Press({Key::Tab});  // down to line 40, scrolled
  int scroll = HelpWindow.view().scrollRow();
  EXPECT_GT(scroll, 0);
  EXPECT_EQ(HelpWindow.view().cursorRow(), 40);

  // The first round follows the link at column 0. The Tab at its end moves on to column 8 for the
  // second round, which works only if Back has restored the cursor.
  for (int link = 0; link < 2; ++link) {
    Press({Key::Enter});
    EXPECT_EQ(Line(0), "No help available on this topic.") << link;
    EXPECT_EQ(Title(), "") << link;
    EXPECT_FALSE(Enabled(Button::Previous)) << link;
    EXPECT_FALSE(Enabled(Button::Next)) << link;
    // The missing topic counts as a step, so Back leads out of it.
    EXPECT_TRUE(Enabled(Button::Back)) << link;
    Press({'b'});
    EXPECT_EQ(Title(), "Main") << link;
    EXPECT_EQ(HelpWindow.view().scrollRow(), scroll) << link;
    EXPECT_EQ(HelpWindow.view().cursorRow(), 40) << link;
    EXPECT_EQ(HelpWindow.view().cursorColumn(), link == 0 ? 0 : 8) << link;
    EXPECT_FALSE(Enabled(Button::Back)) << link;
    EXPECT_TRUE(Enabled(Button::Next)) << link;
    Press({Key::Tab});
  }
}

TEST_F(HelpWindowTest, TabsGoToMultiplesOfEightAndLinesShow132Columns) {
  std::string wide;
  // The letters repeat every 26 columns, so a line shown shifted by a few columns does not match.
  for (int i = 0; i < 200; ++i) wide += char('a' + i % 26);
  Show({{"Contents",
         "Main\na\tb\n1234567\tX\n12345678\tX\n\t[..after a tab]<0000>\n" + wide + "\n<>\n"}});
  UiTextView& view = HelpWindow.view();
  // Narrowing the characters to char loses nothing here, since these lines are plain ASCII.
  auto shown = [&](int row) {
    std::u32string line = view.shownLine(row);
    return std::string(line.begin(), line.end());
  };
  // The "a" takes column 0 and the tab runs to 8, which makes 7 blanks. After 7 characters one
  // blank is enough, while after 8 the tab goes on to column 16.
  EXPECT_EQ(shown(0), "a       b");
  EXPECT_EQ(shown(1), "1234567 X");
  EXPECT_EQ(shown(2), "12345678        X");
  EXPECT_EQ(shown(3), "        after a tab");
  EXPECT_EQ(TextCell(8, 3).fg, Colour::Yellow);
  EXPECT_EQ(TextCell(7, 3).fg, TextCell(0, 0).fg);
  EXPECT_EQ(shown(4), wide.substr(0, 132));
  Press({Key::Down, Key::Down, Key::Down, Key::Down});
  // More steps than the line has columns: the cursor has to stop at 131, the last of the 132, with
  // the view scrolled so that this column is its rightmost.
  for (int i = 0; i < 140; ++i) Press({Key::Right});
  EXPECT_EQ(view.cursorColumn(), 131);
  EXPECT_EQ(ui.screen().rowText(ViewRow + 1 + 4, ViewColumn + ViewColumns - 1, 1),
            std::string(1, wide[131]));
}

// The scroll bars: an arrow scrolls by one, the track by a page towards
// the click; the cursor stays in sight.
TEST_F(HelpWindowTest, TheScrollBarsScrollTheView) {
  std::string text = "Main\n";
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\n";
  text += std::string(ViewColumns + 5, 'w') + "\n";  // wider than the view: it scrolls sideways
  Show({{"Contents", text + "<>\n"}});
  UiTextView& view = HelpWindow.view();
  // The upright bar stands in the column right of the text and spans its 18 rows, from ViewRow + 1
  // to ViewRow + 18, with an arrow at either end.
  const int bar = ViewColumn + ViewColumns, up = ViewRow + 1, down = ViewRow + 18;
  struct Click {
    int column, row;
    // Where the view stands after the click, starting from the click before it. A page is the 18
    // visible rows: from 1 the track leads to 19, the up arrow to 18, and the track above the
    // thumb back to 0.
    int scrollRow, scrollColumn;
  } clicks[] = {
      {bar, down, 1, 0},                                   // the down arrow
      {bar, down - 1, 19, 0},                              // the track below the thumb
      {bar, up, 18, 0},                                    // the up arrow
      {bar, up + 1, 0, 0},                                 // the track above the thumb
      {ViewColumn + ViewColumns - 1, ViewRow + 19, 0, 1},  // the right arrow
      {ViewColumn, ViewRow + 19, 0, 0},                    // the left arrow
  };
  for (const Click& click : clicks) {
    ui.click(click.column, click.row);
    ui.runPending();
    EXPECT_EQ(view.scrollRow(), click.scrollRow) << click.column << "," << click.row;
    EXPECT_EQ(view.scrollColumn(), click.scrollColumn) << click.column << "," << click.row;
    // Scrolling drags the cursor along: after the first click row 0 is out of sight, so the cursor
    // cannot stay there.
    EXPECT_GE(view.cursorRow(), view.scrollRow());
    EXPECT_LT(view.cursorRow(), view.scrollRow() + 18);
  }
  EXPECT_EQ(Line(0), "line 0");
}

// The bottom bar is there only while a line is wider than the view.
TEST_F(HelpWindowTest, TheSidewaysBarShowsOnlyForALineWiderThanTheView) {
  // 73 characters just fill the view, 74 are one too many.
  for (int extra : {0, 1}) {
    Show({{"Contents", "Main\n" + std::string(ViewColumns + extra, 'w') + "\n<>\n"}});
    UiTextView& view = HelpWindow.view();
    const int barRow = ViewRow + 19;
    const bool bar = ui.cell(ViewColumn, barRow).ch == U'\u25C4';  // its left arrow
    EXPECT_EQ(bar, extra == 1) << ui.text();
    ui.click(ViewColumn + ViewColumns - 1, barRow);  // where its right arrow is
    ui.runPending();
    EXPECT_EQ(view.scrollColumn(), extra) << "scrolls only as far as the widest line";
    // A second click must not go further: with 74 characters the last one is already in sight at
    // scroll column 1.
    ui.click(ViewColumn + ViewColumns - 1, barRow);
    ui.runPending();
    EXPECT_EQ(view.scrollColumn(), extra);
  }
}

TEST_F(HelpWindowTest, F1AndTheHelpMenuOpenItWhereItWasLeft) {
  Show({{"Contents", "Main\n[..second]<0001>\n<>\n"}, {"Second", "Second\ns\n<>\n"}});
  closeWindow(HelpWindow);
  Press({Key::F1});
  ASSERT_TRUE(HelpWindow.isOpen());
  // The last of the open windows is the one on top.
  EXPECT_EQ(openWindows().back(), &HelpWindow);
  Press({Key::Tab, Key::Enter});
  EXPECT_EQ(Title(), "Second");
  Press({Key::Esc});
  EXPECT_FALSE(HelpWindow.isOpen());
  // Find gives row -1 for a text that is nowhere on the screen.
  EXPECT_EQ(ui.find("Tessaro Help").second, -1);

  // Alt+H opens the Help menu and Enter takes the entry it starts on. Closing the window kept the
  // topic and the history, so Back still leads to the first topic.
  Press({Key::Alt('h'), Key::Enter});
  ASSERT_TRUE(HelpWindow.isOpen());
  EXPECT_EQ(Title(), "Second");
  EXPECT_EQ(Line(0), "s");
  EXPECT_TRUE(Enabled(Button::Back));
  Press({'b'});
  EXPECT_EQ(Title(), "Main");
}

// The file is read again for every topic: gone meanwhile, the view says so,
// titled with the name handed over, and names the file it had read.
TEST_F(HelpWindowTest, AFileGoneAfterItWasSetIsReportedWhenATopicIsShown) {
  Show({{"Contents", "Main\n[..second]<0001>\n<>\n"}, {"Second", "Second\ns\n<>\n"}});
  fs::remove(path);
  Press({Key::Tab, Key::Enter});
  EXPECT_EQ(Title(), path);
  EXPECT_EQ(Line(0), "Help file not found.");
  EXPECT_EQ(Line(2), "Tessaro looked for it at:");
  EXPECT_EQ(Line(3), path);
}

}  // namespace
