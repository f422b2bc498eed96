// Startup: the objects built in their fixed order, the main window as the
// user first sees it, and the choice of link port at startup.
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace {

using ::testing::ElementsAreArray;

// Compares the start of the life log, captions with their ~ marks included. Windows come before
// the controls that stand in them, the group box before its radio buttons and the menu bar before
// its menus, so moving a definition can fail this test although nothing on the screen changes.
TEST(UiObjects, AreBuiltInTheirFixedOrderBeforeMain) {
  const std::vector<std::string> expected = {
      "built Application \"\"",
      "built Window \"Tessaro v1.2\"",
      "built Window \"Set Link Port\"",
      "built Window \"Transfer Status\"",
      "built HelpWindow \"Tessaro Help\"",
      "built PushButton \"~Close\"",
      "built PushButton \"E~xit\"",
      "built PushButton \"~Recieve\"",
      "built StaticText \"[c0]Recieve a file from the calculator.\"",
      "built PushButton \"~Send\"",
      "built StaticText \"[c0]Send a file to the calculator.\"",
      "built PushButton \"~Get LCD\"",
      "built StaticText \"[c0]Capture the LCD display from the calculator.\"",
      "built ProgressBar \"Transfer status\"",
      "built MenuBar \"\"",
      "built GroupBox \"   ~Set Link Port\"",
      "built RadioButton \"LPT~1\"",
      "built RadioButton \"LPT~2\"",
      "built RadioButton \"LPT~3\"",
      "built RadioButton \"LPT~4\"",
      "built RadioButton \"~COM1\"",
      "built RadioButton \"C~OM2\"",
      "built RadioButton \"CO~M3\"",
      "built RadioButton \"COM4\"",
      "built StaticText \"Port address: 0x     \"",
      "built StaticText \"Press any key to cancel...\"",
      "built Menu \"~File\"",
      "built Menu \"LC~D\"",
      "built Menu \"~Link\"",
      "built Menu \"~Options\"",
      "built Menu \"~Help\"",
  };
  const std::vector<std::string>& log = uiLifeLog();
  // Stops here if the log is too short, since the copy below would run past its end. Later entries
  // are allowed and not looked at.
  ASSERT_GE(log.size(), expected.size());
  EXPECT_THAT(std::vector<std::string>(log.begin(), log.begin() + expected.size()),
              ElementsAreArray(expected));
}

// Uses no fixture, so nothing here starts the program: the first COM button is the selection the
// objects are built with, before startup looks for ports.
TEST(UiObjects, StartAsBuilt) {
  EXPECT_FALSE(MainWindow.isOpen());
  EXPECT_EQ(TransferProgress.progress(), 0);
  EXPECT_EQ(TransferProgress.text(), "Transfer status");
  EXPECT_EQ(PortRadioGroup.selected(), &PortComRadio[0]);
  EXPECT_TRUE(PortCloseButton.isDefault());
  EXPECT_TRUE(ExitButton.isCancel());
  EXPECT_FALSE(MainWindow.isModal());
  EXPECT_TRUE(MainWindow.hasStatusLine());
  EXPECT_FALSE(PortWindow.hasStatusLine());
}

// Each window and control where its table puts it: place, size, colour
// and settings, as fixed numbers rather than read back from the objects.
TEST(UiObjects, StandWhereTheirTablesPlaceThem) {
  struct WindowRow {
    const UiWindow* window;
    int colour, column, row, width, height;
    bool statusLine, modal, movable;
  };
  // The pairs below compare column with row and width with height in one check, so a failure
  // prints both numbers; the trace names the window.
  for (const WindowRow& w : {WindowRow{&MainWindow, 9, 2, 2, 77, 22, true, false, true},
                             WindowRow{&PortWindow, 9, 25, 7, 35, 15, false, false, true},
                             WindowRow{&TransferWindow, 9, 23, 7, 38, 7, false, false, true},
                             WindowRow{&HelpWindow, 2, 2, 1, 76, 24, false, false, true}}) {
    SCOPED_TRACE(w.window->title());
    EXPECT_EQ(w.window->colour(), w.colour);
    EXPECT_EQ(std::make_pair(w.window->column(), w.window->row()), std::make_pair(w.column, w.row));
    EXPECT_EQ(std::make_pair(w.window->width(), w.window->height()), std::make_pair(w.width, w.height));
    EXPECT_EQ(w.window->hasStatusLine(), w.statusLine);
    EXPECT_EQ(w.window->isModal(), w.modal);
    EXPECT_EQ(w.window->isMovable(), w.movable);
  }

  // Radio buttons count from their group box, the rest from their window.
  struct ControlRow {
    const UiControl* control;
    const UiWindow* window;
    // Text widths count the characters on the screen: the receive text is 35 wide without the
    // "[c0]" in front of it, and the address label 21, which includes the five blanks after "0x".
    int column, row, width;  // width 0: not fixed by the table
  };
  const ControlRow controls[] = {
      {&PortCloseButton, &PortWindow, 12, 12, 9},
      {&ExitButton, &MainWindow, 37, 17, 6},
      {&ReceiveButton, &MainWindow, 13, 6, 10},
      {&ReceiveText, &MainWindow, 27, 6, 35},
      {&SendButton, &MainWindow, 13, 10, 10},
      {&SendText, &MainWindow, 27, 10, 30},
      {&GetLcdButton, &MainWindow, 13, 14, 10},
      {&GetLcdText, &MainWindow, 27, 14, 44},
      {&TransferProgress, &TransferWindow, 2, 2, 34},
      {&PortRadioGroup, &PortWindow, 7, 3, 21},
      {&PortLptRadio[0], &PortWindow, 2, 1, 0},
      {&PortLptRadio[1], &PortWindow, 2, 2, 0},
      {&PortLptRadio[2], &PortWindow, 2, 3, 0},
      {&PortLptRadio[3], &PortWindow, 2, 4, 0},
      {&PortComRadio[0], &PortWindow, 12, 1, 0},
      {&PortComRadio[1], &PortWindow, 12, 2, 0},
      {&PortComRadio[2], &PortWindow, 12, 3, 0},
      {&PortComRadio[3], &PortWindow, 12, 4, 0},
      {&PortAddressLabel, &PortWindow, 8, 10, 21},
      {&TransferHint, &TransferWindow, 5, 5, 26},
  };
  for (const ControlRow& c : controls) {
    SCOPED_TRACE(c.control->text());
    EXPECT_EQ(c.control->window(), c.window);
    // A control reports its place counted from the window, also when it stands in the group box,
    // so the group's own place is taken off for radio buttons. The group is at 7, 3 and the first
    // LPT button at 2, 1 inside it, so that button reports 9, 4.
    const bool inGroup = dynamic_cast<const UiRadioButton*>(c.control) != nullptr;
    const int column = c.control->column() - (inGroup ? PortRadioGroup.column() : 0);
    const int row = c.control->row() - (inGroup ? PortRadioGroup.row() : 0);
    EXPECT_EQ(std::make_pair(column, row), std::make_pair(c.column, c.row));
    if (c.width) {
      EXPECT_EQ(c.control->width(), c.width);
    }
  }
  // Checked apart from the table, whose rows have no height.
  EXPECT_EQ(PortRadioGroup.height(), 6);
  EXPECT_EQ(MenuBar.window(), &MainWindow);
}

class MainWindowTest : public ShellTest {
 protected:
  // One parallel port is enough for startup to go through; without a port it would stop at the
  // error box.
  void SetUpPorts() override { machine.setLpt(1, 0x378); }
};

TEST_F(MainWindowTest, ShowsTitleMenusButtonsDescriptionsAndStatusLine) {
  SCOPED_TRACE(ui.text());
  EXPECT_EQ(openWindows().back(), &MainWindow);
  EXPECT_NE(ui.row(ScreenRow(MainWindow, 0)).find("Tessaro v1.2"), std::string::npos);

  // The menu titles, left to right, on the row under the title bar.
  const int barRow = ScreenRow(MainWindow, 1);
  // Starts at -1 so that a title found in column 0 passes, while one that is not found at all
  // fails.
  int last = -1;
  for (const char* title : {"File", "LCD", "Link", "Options", "Help"}) {
    // The blanks around the title keep it from matching inside a longer word.
    auto [column, row] = ui.find(std::string(" ") + title + " ");
    EXPECT_EQ(row, barRow) << title;
    EXPECT_GT(column, last) << title;
    last = column;
  }

  struct BigButton {
    const char* caption;
    int row;
    const char* description;
  };
  for (const BigButton& b : {BigButton{"Recieve", 6, "Recieve a file from the calculator."},
                             BigButton{"Send", 10, "Send a file to the calculator."},
                             BigButton{"Get LCD", 14, "Capture the LCD display from the calculator."}}) {
    const int row = ScreenRow(MainWindow, b.row);
    // Reads just the button's 10 cells, so the caption has to be inside the button, though not at
    // a fixed column.
    const std::string buttonCells = ui.screen().rowText(row, ScreenColumn(MainWindow, 13), 10);
    EXPECT_NE(buttonCells.find(b.caption), std::string::npos) << b.caption << ": " << buttonCells;
    // The text must start exactly at column 27, where its control stands, so a "[c0]" that showed
    // or took up cells would fail here.
    auto where = ui.find(b.description);
    EXPECT_EQ(where, std::make_pair(ScreenColumn(MainWindow, 27), row)) << b.description;
    // Goes over the blanks between the words as well, since their background has to match too.
    for (int i = 0; b.description[i]; ++i) {
      const Cell& cell = ui.cell(where.first + i, row);
      EXPECT_EQ(cell.fg, Colour::Black) << b.description << " at " << i;
      EXPECT_EQ(cell.bg, Colour::LightBlue) << b.description << " at " << i;
    }
  }
  const std::string exitCells = ui.screen().rowText(ScreenRow(MainWindow, 17), ScreenColumn(MainWindow, 37), 6);
  EXPECT_NE(exitCells.find("Exit"), std::string::npos) << exitCells;

  // 12 characters, 27 blanks and 36 characters make 75, which fills the 77 columns of the window
  // between its borders. A change to either text has to change the blanks as well.
  const std::string status = "Tessaro v1.2" + std::string(27, ' ') + "Copyright (c) the Tessaro developers";
  EXPECT_EQ(MainWindow.statusText(), status);
  // Row 21 is the last of the window's 22 rows, and column 1 the first inside the border.
  EXPECT_EQ(ui.screen().rowText(ScreenRow(MainWindow, 21), ScreenColumn(MainWindow, 1), int(status.size())),
            status);
}

TEST_F(MainWindowTest, HidesTheTextCursorAndNamesTheHelpFile) {
  // Checks where the program left the cursor on the test machine, which draws no conclusion from
  // the screen text.
  EXPECT_EQ(machine.cursorColumn, 255);
  EXPECT_EQ(machine.cursorRow, 255);
  EXPECT_EQ(HelpWindow.helpFileName(), "tessaro.hlp");
}

// The port chosen at startup, the line reset on it, and the address label.
struct StartupPorts {
  const char* name;
  std::vector<std::pair<int, std::uint16_t>> lpt, com;  // slot, base
  const char* label;
  // Also tells the test which outcome to expect: 0 stands for the error box, another value for a
  // silent start.
  std::uint16_t resetRegister;  // 0: no port written
};

// GoogleTest finds this by the parameter's type and prints the case name in failures instead of
// the raw bytes of the struct. It has to stay in the namespace of StartupPorts to be found.
void PrintTo(const StartupPorts& ports, std::ostream* out) { *out << ports.name; }

class StartupPortTest : public ShellTest, public ::testing::WithParamInterface<StartupPorts> {
 protected:
  // Keeps SetUp from starting the program, because the test has to register its idle handler
  // first.
  StartupPortTest() { startInSetUp = false; }
  void SetUpPorts() override {
    for (auto [slot, base] : GetParam().lpt) machine.setLpt(slot, base);
    for (auto [slot, base] : GetParam().com) machine.setCom(slot, base);
  }
};

TEST_P(StartupPortTest, ChoosesResetsAndLabelsThePort) {
  const StartupPorts& p = GetParam();
  // The box of a PC without ports shows over the main window.
  std::string screenAtBox;
  // The error box waits for a key inside StartProgram, so the answer has to be prepared before
  // that call. The handler saves the screen while the box is up and then closes it with Enter;
  // saved afterwards, the screen would no longer show the box.
  ui.onIdle([&] {
    screenAtBox = ui.text();
    ui.key(Key::Enter);
  });
  StartProgram();

  if (p.resetRegister == 0) {
    // Fatal, as the lines below read the first box.
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].title, "Error!");
    EXPECT_EQ(ui.boxes()[0].text, "No LPT or COM ports present!");
    EXPECT_EQ(ui.boxes()[0].colour, ErrorBox);
    EXPECT_EQ(ui.boxes()[0].buttonSet, ButtonsOk);
    EXPECT_NE(screenAtBox.find("No LPT or COM ports present!"), std::string::npos) << screenAtBox;
    // The main window must already be drawn when the box appears, not after it is closed.
    EXPECT_NE(screenAtBox.find("Recieve a file from the calculator."), std::string::npos) << screenAtBox;
    EXPECT_TRUE(machine.writes().empty());
  } else {
    EXPECT_TRUE(ui.boxes().empty());
    // Exactly one write is expected, the value 3. For the serial port at 0x3f8 it goes to 0x3f8 +
    // 4 = 0x3fc, for the parallel port at 0x278 to the base itself.
    EXPECT_EQ(machine.writes(), (std::vector<TestMachine::Write>{{p.resetRegister, 3}}));
  }
  // The address is in hex without leading zeros, and without a port the label reads 0x0.
  EXPECT_EQ(PortAddressLabel.text(), p.label);
}

// With two serial ports the first is taken. A parallel port goes before a serial one even when it
// sits in slot 2 and slot 1 is empty. The last argument names the tests after the cases, so those
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    , StartupPortTest,
    ::testing::Values(StartupPorts{"NoPorts", {}, {}, "Port address: 0x0", 0},
                      StartupPorts{"SerialOnly", {}, {{1, 0x3f8}, {2, 0x2f8}}, "Port address: 0x3f8", 0x3fc},
                      StartupPorts{"ParallelBeforeSerial", {{2, 0x278}}, {{1, 0x3f8}}, "Port address: 0x278", 0x278}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
