// Drawing and keyboard/mouse behaviour of windows and controls, read off the
// headless screen.
#include <gtest/gtest.h>

#include "ui/headless_backend.h"

namespace {

// A window like the program's main window: light blue, at column 2, row 2,
// 77 by 22, with a status line. Screen cell (x, y) of window cell (c, r) is
// (c + 1, r + 1).
struct MainLike {
  UiWindow window{9, 2, 2, 77, 22, "Tessaro v1.2", true, false, true};
};

TEST(UiWindowTest, FrameTitleCloseBoxStatusLineAndShadow) {
  HeadlessUi ui;
  MainLike m;
  m.window.setCloseHandler([] {});
  m.window.setStatusText("Tessaro v1.2   credits");
  m.window.openWindow();
  ui.refresh();

  EXPECT_EQ(ui.cell(0, 0), (Cell{U' ', Colour::LightGrey, Colour::DarkGrey})) << "desktop";
  EXPECT_EQ(ui.row(1).substr(0, 0), "");
  EXPECT_EQ(ui.screen().rowText(1, 1, 5), "╔═[■]");
  EXPECT_EQ(ui.screen().rowText(1, 77, 1), "╗");
  auto [titleColumn, titleRow] = ui.find(" Tessaro v1.2 ");
  EXPECT_EQ(titleRow, 1);
  EXPECT_NEAR(titleColumn, 1 + (77 - 14) / 2, 1) << "title centred";
  // Interior: background 9 with white text.
  EXPECT_EQ(ui.cell(10, 5).bg, Colour::LightBlue);
  EXPECT_EQ(ui.cell(10, 5).fg, Colour::White);
  // The status line is the last row and spans the width after a blank.
  EXPECT_EQ(ui.screen().rowText(22, 1, 23), " Tessaro v1.2   credits");
  EXPECT_EQ(ui.cell(1, 22).bg, Colour::LightGrey);
  EXPECT_EQ(ui.screen().rowText(21, 1, 1), "╚") << "frame closes above the status line";
  // Shadow: two columns right, one row below, darkened.
  EXPECT_EQ(ui.cell(78, 10).bg, Colour::Black);
  EXPECT_EQ(ui.cell(79, 10).fg, Colour::DarkGrey);
  EXPECT_EQ(ui.cell(40, 23).bg, Colour::Black);
  EXPECT_EQ(ui.cell(0, 23).bg, Colour::DarkGrey) << "shadow starts two cells in";
}

TEST(UiWindowTest, InactiveWindowHasSingleFrameAndNoCloseBoxWithoutHandler) {
  HeadlessUi ui;
  MainLike m;
  UiWindow port(9, 25, 7, 35, 15, "Set Link Port", false, false, true);
  m.window.openWindow();
  port.openWindow();
  ui.refresh();
  EXPECT_EQ(ui.screen().rowText(1, 1, 3), "┌──") << "main window inactive, no close box";
  EXPECT_EQ(ui.screen().rowText(6, 24, 3), "╔══") << "port window on top and active";
  EXPECT_EQ(ui.screen().rowText(20, 24, 1), "╚") << "without status line the frame is the last row";
  ASSERT_EQ(openWindows().size(), 2u);
  EXPECT_EQ(openWindows().back(), &port);
  port.closeWindow();
  ui.refresh();
  EXPECT_EQ(ui.screen().rowText(1, 1, 3), "╔══");
  EXPECT_EQ(ui.cell(30, 10).bg, Colour::LightBlue) << "main window shows where the port window was";
}

TEST(UiStaticTextTest, MarkupColoursLinesAndSizeFromFirstText) {
  HeadlessUi ui;
  MainLike m;
  UiStaticText description(m.window, 27, 6, "[c0]Recieve a file");
  UiStaticText twoLines(m.window, 5, 10, "ab\n[c4]cdef\nx");
  UiStaticText label(m.window, 8, 15, "Port address: 0x     ");
  UiStaticText hot(m.window, 40, 10, "[c0]~Name:");
  m.window.openWindow();
  EXPECT_EQ(description.width(), 14);
  EXPECT_EQ(description.height(), 1);
  EXPECT_EQ(twoLines.width(), 4);
  EXPECT_EQ(twoLines.height(), 3);
  EXPECT_EQ(label.width(), 21);
  EXPECT_EQ(hot.width(), 5) << "the hot-key mark takes no cell";

  ui.refresh();
  EXPECT_EQ(ui.screen().rowText(7, 28, 14), "Recieve a file");
  EXPECT_EQ(ui.cell(28, 7), (Cell{U'R', Colour::Black, Colour::LightBlue}));
  EXPECT_EQ(ui.screen().rowText(11, 6, 4), "ab  ");
  EXPECT_EQ(ui.cell(6, 11).fg, Colour::White) << "window text colour before any markup";
  EXPECT_EQ(ui.screen().rowText(12, 6, 4), "cdef");
  EXPECT_EQ(ui.cell(6, 12).fg, Colour::Red);
  EXPECT_EQ(ui.cell(6, 13).fg, Colour::Red) << "a colour lasts across line breaks";
  EXPECT_EQ(ui.screen().rowText(11, 41, 5), "Name:");
  EXPECT_EQ(ui.cell(41, 11).fg, Colour::Yellow) << "the hot key is highlighted";
  EXPECT_EQ(ui.cell(42, 11).fg, Colour::Black) << "the text colour goes on after it";

  // A longer text is cut to the area; a shorter one blanks the rest.
  label.setText("Port address: 0x3f8123456");
  twoLines.setText("z");
  ui.refresh();
  EXPECT_EQ(ui.screen().rowText(16, 9, 22), "Port address: 0x3f812 ");
  EXPECT_EQ(ui.screen().rowText(11, 6, 4), "z   ");
  EXPECT_EQ(ui.screen().rowText(12, 6, 4), "    ");
}

TEST(UiPushButtonTest, LabelHotKeyFocusAndShadow) {
  HeadlessUi ui;
  MainLike m;
  UiPushButton receive(m.window, 13, 6, 10, "~Recieve");
  UiPushButton send(m.window, 13, 10, 10, "~Send");
  m.window.openWindow();
  ui.refresh();
  // Focused (the first by position): markers, white text, yellow hot key.
  EXPECT_EQ(ui.screen().rowText(7, 14, 11), "►Recieve ◄▄");
  EXPECT_EQ(ui.cell(15, 7), (Cell{U'R', Colour::Yellow, Colour::Green}));
  EXPECT_EQ(ui.cell(16, 7), (Cell{U'e', Colour::White, Colour::Green}));
  EXPECT_EQ(ui.screen().rowText(8, 15, 10), "▀▀▀▀▀▀▀▀▀▀");
  // Not focused: black text, hot key still yellow.
  EXPECT_EQ(ui.screen().rowText(11, 14, 10), "   Send   ");
  EXPECT_EQ(ui.cell(17, 11), (Cell{U'S', Colour::Yellow, Colour::Green}));
  EXPECT_EQ(ui.cell(18, 11).fg, Colour::Black);

  send.enableControl(false);
  ui.refresh();
  EXPECT_EQ(ui.cell(17, 11).fg, Colour::DarkGrey) << "disabled: greyed, no hot key colour";
}

TEST(UiPushButtonTest, KeysPressButtons) {
  HeadlessUi ui;
  MainLike m;
  UiPushButton exit(m.window, 37, 17, 6, "E~xit", ButtonCancel);
  UiPushButton receive(m.window, 13, 6, 10, "~Recieve");
  UiPushButton send(m.window, 13, 10, 10, "~Send", ButtonDefault);
  std::string pressed;
  exit.setPressHandler([&] { pressed += "x"; });
  receive.setPressHandler([&] { pressed += "r"; });
  send.setPressHandler([&] { pressed += "s"; });
  m.window.openWindow();

  struct Case {
    std::vector<KeyCode> keys;
    const char* expected;
  } cases[] = {
      {{'r'}, "r"},                          // plain hot letter
      {{'R'}, "r"},                          // any case
      {{Key::Alt('x')}, "x"},                // Alt+letter
      {{Key::Esc}, "x"},                     // cancel button
      {{Key::Tab, Key::Tab, ' '}, "x"},      // focus moves by position: Recieve, Send, Exit
      {{Key::ShiftTab, Key::Enter}, "x"},    // backwards wraps to the last one
      {{Key::Tab, Key::Tab, Key::Tab, Key::Enter}, "r"},
      {{Key::Ctrl('C')}, ""},                // ignored
  };
  for (const Case& c : cases) {
    pressed.clear();
    m.window.setFocus(&receive);
    for (KeyCode k : c.keys) ui.key(k);
    ui.runPending();
    EXPECT_EQ(pressed, c.expected) << "case " << (&c - cases);
  }

  // Enter presses the default button when the focused control is no button.
  UiGroupBox group(m.window, 40, 3, 20, 4, "~Group");
  UiRadioButton one(group, 2, 1, 7, "~One", true);
  m.window.setFocus(&one);
  pressed.clear();
  ui.key(Key::Enter);
  ui.runPending();
  EXPECT_EQ(pressed, "s");

  // A disabled button's hot key, mouse click and Esc do nothing.
  exit.enableControl(false);
  pressed.clear();
  ui.keys({'x', Key::Esc});
  ui.click(38, 18);
  ui.runPending();
  EXPECT_EQ(pressed, "");
  ui.click(14, 7);
  ui.runPending();
  EXPECT_EQ(pressed, "r") << "mouse click on an enabled button";

  // Without a cancel button, Esc closes a window as its close box does.
  UiWindow port(9, 25, 7, 35, 15, "Set Link Port", false, false, true);
  UiPushButton close(port, 12, 12, 9, "~Close", ButtonDefault);
  port.setCloseHandler([&] {
    pressed = "closed";
    port.closeWindow();
  });
  port.openWindow();
  ui.key(Key::Esc);
  ui.runPending();
  EXPECT_EQ(pressed, "closed");
  EXPECT_FALSE(port.isOpen());
}

TEST(UiRadioButtonTest, OneSelectedHandlersOnChangeDisabledSkipped) {
  HeadlessUi ui;
  UiWindow port(9, 25, 7, 35, 15, "Set Link Port", false, false, true);
  UiGroupBox group(port, 7, 3, 21, 6, "   ~Set Link Port");
  UiRadioButton lpt1(group, 2, 1, 7, "LPT~1", true, false);
  UiRadioButton lpt2(group, 2, 2, 7, "LPT~2", false, false);
  UiRadioButton com1(group, 12, 1, 7, "~COM1", true, false);
  UiRadioButton com2(group, 12, 2, 7, "C~OM2", false, false);
  UiPushButton close(port, 12, 12, 9, "~Close", ButtonDefault);
  std::string log;
  lpt1.setSelectHandler([&] { log += "L1 "; });
  lpt2.setSelectHandler([&] { log += "L2 "; });
  com1.setSelectHandler([&] { log += "C1 "; });
  com2.setSelectHandler([&] { log += "C2 "; });
  EXPECT_FALSE(lpt1.isSelected()) << "building com1 selected took the selection";
  EXPECT_TRUE(com1.isSelected());

  com1.selectRadio();
  EXPECT_EQ(log, "") << "already selected: no handler";
  lpt2.selectRadio();  // the program may select a disabled one
  EXPECT_EQ(log, "L2 ");
  EXPECT_FALSE(com1.isSelected());
  EXPECT_EQ(group.selected(), &lpt2);

  port.openWindow();
  ui.refresh();
  // Group frame with title and its hot key; markers; disabled greyed.
  EXPECT_EQ(ui.screen().rowText(9, 31, 21), "┌   Set Link Port───┐");
  EXPECT_EQ(ui.cell(35, 9).fg, Colour::Yellow);
  EXPECT_EQ(ui.screen().rowText(11, 33, 8), "(•) LPT2");
  EXPECT_EQ(ui.screen().rowText(10, 33, 8), "( ) LPT1");
  EXPECT_EQ(ui.cell(37, 10).fg, Colour::DarkGrey);

  // Disabled radios ignore hot keys and clicks.
  log.clear();
  ui.keys({'1', 'c'});
  ui.click(33, 10);
  ui.runPending();
  EXPECT_EQ(log, "");

  lpt1.enableControl(true);
  com1.enableControl(true);
  com2.enableControl(true);
  ui.keys({'1', 'c', 'c'});  // 'c' twice: the second changes nothing
  ui.click(43, 11);          // C~OM2
  ui.runPending();
  EXPECT_EQ(log, "L1 C1 C2 ");
  EXPECT_EQ(port.focusedControl(), &com2);
  // Arrows move the selection through the enabled ones, skipping LPT2.
  log.clear();
  ui.keys({Key::Up, Key::Up, Key::Down});
  ui.runPending();
  EXPECT_EQ(log, "C1 L1 C1 ");
  ui.refresh();
  EXPECT_EQ(ui.cell(43, 10).bg, Colour::Blue) << "focused radio highlighted";
}

TEST(UiProgressBarTest, ClampsAndShowsPercentage) {
  HeadlessUi ui;
  UiWindow transfer(9, 23, 7, 38, 7, "Transfer Status", false, false, true);
  UiProgressBar bar(transfer, 2, 2, 34, "Transfer status");
  transfer.openWindow();
  struct Case {
    int value;
    const char* shown;
    int filled;
  } cases[] = {{0, "  0%", 0}, {45, " 45%", 13}, {100, "100%", 29}, {150, "100%", 29}, {-5, "  0%", 0}};
  for (const Case& c : cases) {
    bar.setProgress(c.value);
    ui.refresh();
    EXPECT_EQ(ui.screen().rowText(9, 54, 4), c.shown) << c.value;
    std::string cells = ui.screen().rowText(9, 24, 29);
    int filled = 0;
    for (std::size_t at = 0; (at = cells.find("█", at)) != std::string::npos; at += 3) ++filled;
    EXPECT_EQ(filled, c.filled) << c.value;
  }
  EXPECT_EQ(ui.screen().rowText(8, 24, 15), "Transfer status");
  bar.setText("Waiting for data...");
  ui.refresh();
  EXPECT_EQ(ui.screen().rowText(8, 24, 20), "Waiting for data... ");
}

TEST(UiHelpWindowTest, ButtonRowDisabledViewAndEscCloses) {
  HeadlessUi ui;
  UiHelpWindow help(2, 2, 1, 76, 24, "Tessaro Help");
  EXPECT_FALSE(help.setHelpFile("tessaro.hlp"));
  EXPECT_EQ(help.helpFileName(), "tessaro.hlp");
  for (auto which : {UiHelpWindow::Contents, UiHelpWindow::Index, UiHelpWindow::Back,
                     UiHelpWindow::Previous, UiHelpWindow::Next})
    EXPECT_FALSE(help.button(which).enabled());
  help.view().addLine("first line");
  help.openWindow();
  ui.refresh();
  for (const char* caption : {"Contents", "Index", "Back", "Previous", "Next"})
    EXPECT_EQ(ui.find(caption).second, 1) << caption;
  EXPECT_EQ(ui.find("first line").second, 4);
  EXPECT_EQ(ui.cell(5, 5).bg, Colour::Green);

  ui.key('c');  // disabled buttons ignore their hot keys; the window stays
  ui.runPending();
  EXPECT_TRUE(help.isOpen());
  ui.key(Key::Esc);
  ui.runPending();
  EXPECT_FALSE(help.isOpen());

  UiHelpWindow tiny(2, 1, 1, 10, 3, "Small");
  EXPECT_EQ(tiny.width(), 40);
  EXPECT_EQ(tiny.height(), 10);
}

}  // namespace
