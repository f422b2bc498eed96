// The Options menu: what each item asks of the kit, and the check marks it
// leaves, with the kit's own flip of a toggling item undone.
#include <set>
#include <string>
#include <vector>

#include "platform/windows_host.h"
#include "shell/options.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Runs the real Options handler instead of the fixture's recorder and compares four results: the
// menu's check marks, the kit's modes, the headless display's settings and the calls made to the
// Windows services. Those services are replaced by two lambdas that log to WindowsCalls, and
// UnderWindows decides what the first one answers. SetUp resets both variables, so a test sets
// UnderWindows after SetUp and before it chooses an item. A separate test checks how the Windows
// host is recognised from its strings.
std::vector<std::string> WindowsCalls;
bool UnderWindows = false;

class OptionsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Has to follow ShellTest::SetUp, which fills the whole command table with recorders and would
    // overwrite this handler.
    MenuCommands.optionsMenu = OptionsMenuHandler;
    DisplayOptions = {};
    savedWindows = OptionsWindows;
    WindowsCalls.clear();
    UnderWindows = false;
    OptionsWindows = {[] {
                        WindowsCalls.push_back("identify");
                        return UnderWindows;
                      },
                      [](int vm) { WindowsCalls.push_back("set focus " + std::to_string(vm)); }};
  }
  void TearDown() override {
    // The base class comes last and restores the command table, handler included.
    OptionsWindows = savedWindows;
    DisplayOptions = {};
    ShellTest::TearDown();
  }
  // Reads the marks from the menu itself, so a test sees what the user would see.
  static std::set<int> Marked() {
    std::set<int> marked;
    for (int item = 1; item <= OptionsMenu.itemCount(); ++item)
      if (OptionsMenu.itemFlags(item) & ItemChecked) marked.insert(item);
    return marked;
  }
  OptionsWindowsServices savedWindows{};
};

struct OptionsCase {
  const char* name;
  bool underWindows;
  std::vector<int> items;  // chosen in this order, as from the menu
  std::set<int> marked;
  // Values as the kit reports them. In the cases below, text mode is the item number minus 9: item
  // 14 gives 5.
  int pointer, font, textMode;
  std::vector<std::string> windowsCalls;
};

void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

struct OptionsSequence : OptionsTest, ::testing::WithParamInterface<OptionsCase> {};

TEST_P(OptionsSequence, LeavesTheMarksNamingTheKitsSettings) {
  const OptionsCase& c = GetParam();
  // Set before the first item is chosen, as the handler may ask for it right then.
  UnderWindows = c.underWindows;
  for (int item : c.items) OptionsMenu.chooseItem(item);
  EXPECT_EQ(Marked(), c.marked);
  EXPECT_EQ(pointerMode(), c.pointer);
  EXPECT_EQ(fontMode(), c.font);
  EXPECT_EQ(textMode(), c.textMode);
  // The display got the same settings.
  EXPECT_EQ(ui.backend().pointer, c.pointer);
  EXPECT_EQ(ui.backend().font, c.font);
  EXPECT_EQ(WindowsCalls, c.windowsCalls);
}

// Example: item 1 leaves marks 1, 7 and 11 with pointer 2, which marks no pointer item. Item 4
// then sets pointer 0 and adds its own mark, while 1 stays: {1, 4, 7, 11}. Item 2 always logs
// "identify" here, but "set focus 0" follows only when the answer is true.
INSTANTIATE_TEST_SUITE_P(
    Items, OptionsSequence,
    ::testing::Values(
        OptionsCase{"AtStart", false, {}, {2, 4, 8, 11}, 0, 1, 2, {}},
        OptionsCase{"StandardFontRightAfterStart", false, {7}, {2, 4, 7, 11}, 0, 0, 2, {}},
        OptionsCase{"DosBox", false, {1}, {1, 7, 11}, 2, 0, 2, {}},
        OptionsCase{"DosBoxThenFullScreen", false, {1, 2}, {2, 4, 8, 11}, 0, 1, 2, {"identify"}},
        OptionsCase{"FullScreenUnderWsl", true, {1, 2}, {2, 4, 8, 11}, 0, 1, 2, {"identify", "set focus 0"}},
        OptionsCase{"TheMarkedGraphicalPointerAgain", false, {4}, {2, 4, 8, 11}, 0, 1, 2, {}},
        OptionsCase{"TheMarkedPresetAgain", false, {2}, {2, 4, 8, 11}, 0, 1, 2, {"identify"}},
        OptionsCase{"FullScreenThenTextualPointer", false, {2, 5}, {2, 5, 8, 11}, 1, 1, 2, {"identify"}},
        OptionsCase{"DosBoxThenGraphicalPointer", false, {1, 4}, {1, 4, 7, 11}, 0, 0, 2, {}},
        OptionsCase{"DosBoxThenGraphicalFont", false, {1, 8}, {1, 8, 11}, 2, 1, 2, {}},
        OptionsCase{"TextMode80x50", false, {14}, {2, 4, 8, 14}, 0, 1, 5, {}},
        OptionsCase{"TextMode80x28Then80x25", false, {12, 10}, {2, 4, 8, 10}, 0, 1, 1, {}},
        OptionsCase{"TheMarkedTextModeAgain", false, {11}, {2, 4, 8, 11}, 0, 1, 2, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The text mode's rows reach the screen at once; the windows keep their
// places and the rows below them show the desktop.
TEST_F(OptionsTest, TextModesRedrawTheScreenWithTheirRows) {
  const int presentsBefore = ui.backend().presents;
  Press({Key::AltDigit(5)});
  // Asserted because row 40, read below, exists only on the taller screen.
  ASSERT_EQ(ui.screen().height(), 50);
  EXPECT_GT(ui.backend().presents, presentsBefore);
  EXPECT_EQ(MainWindow.row(), 2);
  EXPECT_EQ(MainWindow.height(), 22);
  EXPECT_NE(ui.row(ScreenRow(MainWindow, 0)).find("Tessaro v1.2"), std::string::npos);
  // The main window covers screen rows 1 to 22, so row 40 lies below it.
  EXPECT_EQ(ui.cell(40, 40).bg, Colour::DarkGrey);
  EXPECT_EQ(ui.row(40), std::string(80, ' '));
  EXPECT_EQ(Marked(), (std::set<int>{2, 4, 8, 14}));

  Press({Key::AltDigit(3)});
  EXPECT_EQ(ui.screen().height(), 28);
  Press({Key::AltDigit(2)});
  EXPECT_EQ(ui.screen().height(), 25);
  EXPECT_NE(ui.row(ScreenRow(MainWindow, 0)).find("Tessaro v1.2"), std::string::npos);
  // Back in the starting mode, the marks are the starting ones again.
  EXPECT_EQ(Marked(), (std::set<int>{2, 4, 8, 11}));
}

// Needs no fixture, since the function gets both strings as arguments.
TEST(WindowsHost, WslIsRecognisedByItsKernelOrItsDistroName) {
  struct Case {
    const char* release;
    const char* distro;
    bool windows;
  };
  // Either string is enough: a kernel release naming Microsoft, in either case of the M, or a
  // distro name that is not empty. An empty name counts like a null one.
  const Case cases[] = {
      {"5.15.90.1-microsoft-standard-WSL2\n", nullptr, true},
      {"4.4.0-19041-Microsoft\n", nullptr, true},
      {"6.1.0-18-amd64\n", nullptr, false},
      {"6.1.0-18-amd64\n", "Debian", true},
      {"6.1.0-18-amd64\n", "", false},
      {"", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWindowsHost(c.release, c.distro), c.windows) << c.release;
}

}  // namespace
