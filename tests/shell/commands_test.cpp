// The shell's own commands: the transfer frame around the three transfer
// commands, the About box and the "Set Link Port" window.
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace {

using CommandsTest = ShellTest;

// The big buttons, pressed with the mouse, and the menu items reached by
// keyboard, all run their command inside the frame.
TEST_F(CommandsTest, TransferCommandsRunInsideTheTransferFrame) {
  struct Way {
    const char* name;
    std::function<void()> act;
    const char* command;
  };
  auto clickButton = [this](const UiPushButton& button) {
    ui.click(ScreenColumn(MainWindow, button.column() + button.width() / 2),
             ScreenRow(MainWindow, button.row()));
    ui.runPending();
  };
  const Way ways[] = {
      {"Recieve button", [&] { clickButton(ReceiveButton); }, "receive framed"},
      {"Send button", [&] { clickButton(SendButton); }, "send framed"},
      {"Get LCD button", [&] { clickButton(GetLcdButton); }, "capture framed"},
      {"File menu, Enter", [&] { Press({Key::Alt('f'), Key::Enter}); }, "receive framed"},
      {"File menu, s", [&] { Press({Key::Alt('f'), 's'}); }, "send framed"},
      {"LCD menu, g", [&] { Press({Key::Alt('d'), 'g'}); }, "capture framed"},
  };
  for (const Way& way : ways) {
    CommandLog.clear();
    way.act();
    EXPECT_EQ(CommandLog, std::vector<std::string>{way.command}) << way.name;
    EXPECT_FALSE(TransferWindow.isOpen()) << way.name;
    EXPECT_EQ(openWindows().back(), &MainWindow) << way.name;
    EXPECT_EQ(ui.find("Transfer Status").second, -1) << way.name << "\n" << ui.text();
  }
}

// The command runs inside a handler, so the frame must draw the window
// itself before the command starts.
TEST_F(CommandsTest, TheTransferWindowShowsBeforeTheCommandStarts) {
  static CellGrid seen;
  MenuCommands.receiveVariables = [] { seen = uiScreen(); };
  Press({Key::Alt('r')});
  auto rowOf = [](int row) { return seen.rowText(ScreenRow(TransferWindow, row)); };
  EXPECT_NE(rowOf(0).find("Transfer Status"), std::string::npos) << rowOf(0);
  EXPECT_NE(rowOf(2).find("Transfer status"), std::string::npos) << rowOf(2);
  EXPECT_NE(rowOf(3).find("0%"), std::string::npos) << rowOf(3);
  EXPECT_EQ(seen.rowText(ScreenRow(TransferWindow, 5), ScreenColumn(TransferWindow, 5), 26),
            "Press any key to cancel...");
  EXPECT_FALSE(TransferWindow.isOpen());
}

TEST_F(CommandsTest, AboutShowsTheProgramItsAuthorsAndVersion) {
  std::string screenWithBox;
  ui.onIdle([&] {
    screenWithBox = ui.text();
    ui.key(Key::Enter);
  });
  Press({Key::Alt('h'), 'a'});
  ASSERT_EQ(ui.boxes().size(), 1u);
  const ShownBox& box = ui.boxes()[0];
  EXPECT_EQ(box.title, "About");
  EXPECT_EQ(box.colour, InfoBox);
  EXPECT_EQ(box.buttonSet, ButtonsOk);
  EXPECT_EQ(box.text,
            "Tessaro\nWritten by the Tessaro developers\nCopyright (c) the Tessaro developers\nver 1.2");
  for (const char* line : {"About", "Tessaro", "Written by the Tessaro developers",
                           "Copyright (c) the Tessaro developers", "ver 1.2", "OK"})
    EXPECT_NE(screenWithBox.find(line), std::string::npos) << line << "\n" << screenWithBox;
  EXPECT_EQ(openWindows().back(), &MainWindow);
}

class PortWindowTest : public ShellTest {
 protected:
  void SetUpPorts() override {
    machine.setLpt(1, 0x378);
    machine.setLpt(2, 0x278);
  }
  // Opens the window and picks LPT2 by its hot key.
  void OpenPortWindowAndChooseLpt2() {
    Press({Key::Ctrl('P')});
    ASSERT_EQ(openWindows().back(), &PortWindow);
    machine.clearWrites();
    // Discovery enables the buttons of present ports; this test does not
    // depend on it.
    PortLptRadio[1].enableControl(true);
    Press({'2'});
    ASSERT_TRUE(PortLptRadio[1].isSelected());
    EXPECT_EQ(LinkPort.lptBase, 0x278);
  }
};

TEST_F(PortWindowTest, OpensFromTheLinkMenuWithItsControls) {
  Press({Key::Alt('l'), 'p'});
  ASSERT_EQ(openWindows().back(), &PortWindow);
  SCOPED_TRACE(ui.text());
  EXPECT_NE(ui.row(ScreenRow(PortWindow, 0)).find("Set Link Port"), std::string::npos);
  for (const char* text : {"LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4", "Close"})
    EXPECT_NE(ui.find(text).second, -1) << text;
  EXPECT_EQ(ui.find("Port address: 0x378"),
            std::make_pair(ScreenColumn(PortWindow, 8), ScreenRow(PortWindow, 10)));
}

// The label keeps the 21 cells of the text it was built with.
TEST_F(PortWindowTest, AddressLabelCutsALongerTextToItsArea) {
  setText(PortAddressLabel, "Port address: 0x1234567");
  Press({Key::Ctrl('P')});
  EXPECT_EQ(ui.screen().rowText(ScreenRow(PortWindow, 10), ScreenColumn(PortWindow, 8), 22),
            "Port address: 0x12345 ");
}

// Every way of closing the window resets the lines of the port chosen now,
// and only those; choosing a port alone writes nothing.
TEST_F(PortWindowTest, ClosingResetsTheLineOfTheChosenPort) {
  struct Way {
    const char* name;
    std::function<void()> close;
  };
  const Way ways[] = {
      {"Enter", [&] { Press({Key::Enter}); }},
      {"Alt+F4", [&] { Press({Key::AltF4}); }},
      {"Close button", [&] {
         ui.click(ScreenColumn(PortWindow, PortCloseButton.column() + 4),
                  ScreenRow(PortWindow, PortCloseButton.row()));
         ui.runPending();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    OpenPortWindowAndChooseLpt2();
    EXPECT_TRUE(machine.writes().empty());
    way.close();
    EXPECT_FALSE(PortWindow.isOpen());
    EXPECT_EQ(machine.writes(), (std::vector<TestMachine::Write>{{0x278, 3}}));
    selectRadio(PortLptRadio[0]);
  }
}

}  // namespace
