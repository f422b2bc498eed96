// The menu bar: drawing, keyboard and mouse navigation, shortcuts, flags,
// status-line help, and key names.
#include <gtest/gtest.h>

#include "ui/headless_backend.h"

namespace {

const MenuItemSpec FileItems[] = {
    {"~Recieve", 0, Key::Alt('r'), "Recieve a file"},
    {"~Send", ItemDisabled, Key::Alt('s'), "Send a file"},
    {"\xC4", 0, 0, ""},
    {"E~xit", 0, Key::Alt('x'), "Exit"},
    {nullptr, 0, 0, nullptr},
};

const MenuItemSpec OptionItems[] = {
    {"~Graphical font", ItemChecked | ItemToggles, Key::Ctrl('G'), "Graphical font"},
    {"\xC4", 0, 0, ""},
    {"Text mode 80x25", 0, Key::AltDigit(1), "Text mode"},
    {"", 0, 0, ""},
};

// A main window with a bar of two menus; handlers record "menu:item" and,
// for Options, whether the item was checked when the handler ran.
struct MenuWindow {
  UiWindow window{9, 2, 2, 77, 22, "Main", true, false, true};
  UiPushButton exit{window, 37, 17, 6, "E~xit", ButtonCancel};
  UiMenuBar bar{window};
  UiMenu file{bar, "~File", FileItems};
  UiMenu options{bar, "~Options", OptionItems};
  std::string log;
  MenuWindow() {
    file.setItemHandler([this](int item) { log += "F" + std::to_string(item) + " "; });
    options.setItemHandler([this](int item) {
      log += "O" + std::to_string(item) + ((options.itemFlags(item) & ItemChecked) ? "+ " : "- ");
    });
    exit.setPressHandler([this] { log += "exit "; });
    window.setStatusText("normal status");
    window.openWindow();
  }
};

TEST(UiMenuTest, TableReadUntilEmptyRowWithSeparatorsCounted) {
  HeadlessUi ui;
  MenuWindow m;
  EXPECT_EQ(m.file.itemCount(), 4);
  EXPECT_TRUE(m.file.isSeparator(3));
  EXPECT_EQ(m.options.itemCount(), 3) << "a row with empty text ends the table";
  // Flags on a separator or outside the menu are ignored.
  m.file.setItemFlags(3, ItemChecked);
  m.file.setItemFlags(9, ItemChecked);
  EXPECT_EQ(m.file.itemFlags(3), 0);
  m.file.setItemFlags(4, ItemChecked);
  EXPECT_EQ(m.file.itemFlags(4), ItemChecked);
  m.file.clearItemFlags(4, ItemChecked);
  EXPECT_EQ(m.file.itemFlags(4), 0);
}

TEST(UiMenuTest, BarAndPullDownDrawing) {
  HeadlessUi ui;
  MenuWindow m;
  ui.refresh();
  EXPECT_EQ(ui.screen().rowText(2, 2, 17), " File  Options   ");
  EXPECT_EQ(ui.cell(3, 2), (Cell{U'F', Colour::Red, Colour::LightGrey}));
  EXPECT_EQ(ui.cell(4, 2).fg, Colour::Black);

  ui.key(Key::F10);
  ui.runPending();
  // The pull-down hangs under its title: items, key names at the right,
  // a separator line, the highlighted first item.
  auto [column, row] = ui.find("Recieve");
  EXPECT_EQ(row, 4);
  std::string line = ui.screen().rowText(4, column - 4);
  EXPECT_EQ(line.find("│   Recieve"), 0u) << line;
  EXPECT_NE(line.find("Alt+R │"), std::string::npos) << line;
  EXPECT_EQ(ui.cell(column, 4).bg, Colour::Green) << "highlighted";
  EXPECT_EQ(ui.cell(column, 5).fg, Colour::DarkGrey) << "disabled item greyed";
  EXPECT_EQ(ui.screen().rowText(6, column - 4, 2), "├─");
  EXPECT_EQ(ui.cell(3, 2).bg, Colour::Green) << "open title highlighted";

  ui.key(Key::Right);
  ui.runPending();
  auto [optionsColumn, optionsRow] = ui.find("Graphical font");
  EXPECT_EQ(optionsRow, 4);
  EXPECT_EQ(ui.screen().rowText(4, optionsColumn - 2, 1), "√") << "check mark";
  EXPECT_NE(ui.screen().rowText(6).find("Alt+1"), std::string::npos);
  EXPECT_EQ(ui.find("Recieve").second, -1) << "the File menu closed";
}

TEST(UiMenuTest, KeyboardNavigationStatusHelpAndEsc) {
  HeadlessUi ui;
  MenuWindow m;
  ui.key(Key::Alt('f'));
  ui.runPending();
  EXPECT_EQ(m.bar.openMenu(), 0);
  EXPECT_EQ(ui.screen().rowText(22, 1, 16), " Recieve a file ");
  ui.key(Key::Down);  // onto the disabled item: highlighted, help shown
  ui.runPending();
  EXPECT_EQ(ui.screen().rowText(22, 1, 13), " Send a file ");
  ui.key(Key::Down);  // the separator is skipped
  ui.runPending();
  EXPECT_EQ(m.bar.highlightedItem(), 4);
  ui.keys({Key::Up, Key::Enter});  // disabled: Enter does nothing, the menu stays
  ui.runPending();
  EXPECT_EQ(m.log, "");
  EXPECT_EQ(m.bar.openMenu(), 0);

  // Esc closes the menu only: the window's cancel button is not pressed,
  // and the status line has its own text back.
  ui.key(Key::Esc);
  ui.runPending();
  EXPECT_EQ(m.bar.openMenu(), -1);
  EXPECT_EQ(m.log, "");
  EXPECT_EQ(ui.screen().rowText(22, 1, 14), " normal status");
  ui.key(Key::Esc);
  ui.runPending();
  EXPECT_EQ(m.log, "exit ") << "Esc with no menu open reaches the window";

  // Enter and hot letters choose; wrap-around with Left; Alt+title switches.
  m.log.clear();
  ui.keys({Key::F10, Key::Enter,                     // File 1
           Key::F10, Key::Left, Key::Enter,          // wraps to Options 1
           Key::Alt('f'), 'x',                       // File 4 by its hot letter
           Key::Alt('f'), Key::Alt('o'), Key::Down, Key::Enter});  // Options 3
  ui.runPending();
  EXPECT_EQ(m.log, "F1 O1- F4 O3- ");
  EXPECT_EQ(m.bar.openMenu(), -1);
}

TEST(UiMenuTest, ShortcutsDisabledItemsAndToggles) {
  HeadlessUi ui;
  MenuWindow m;
  ui.keys({Key::Alt('r'), Key::Alt('s'), Key::Ctrl('G'), Key::Ctrl('G'), Key::AltDigit(1)});
  ui.runPending();
  // Alt+S is disabled: never runs. The toggle flips before the handler.
  EXPECT_EQ(m.log, "F1 O1- O1+ O3- ");

  m.file.clearItemFlags(2, ItemDisabled);
  m.log.clear();
  ui.key(Key::Alt('s'));
  ui.runPending();
  EXPECT_EQ(m.log, "F2 ");

  // Shortcuts belong to their window: with another window active they do
  // nothing.
  UiWindow other(9, 25, 7, 35, 10, "Other", false, false, true);
  other.openWindow();
  m.log.clear();
  ui.keys({Key::Alt('r'), Key::F10});
  ui.runPending();
  EXPECT_EQ(m.log, "");
  EXPECT_EQ(m.bar.openMenu(), -1);
}

TEST(UiMenuTest, MouseOnTitlesAndItems) {
  HeadlessUi ui;
  MenuWindow m;
  m.file.setItemFlags(1, ItemDisabled);
  ui.click(4, 2);  // "File"
  ui.runPending();
  ASSERT_EQ(m.bar.openMenu(), 0);
  auto [column, row] = ui.find("Recieve");
  ui.click(column, row);  // disabled: nothing, menu stays
  ui.runPending();
  EXPECT_EQ(m.log, "");
  EXPECT_EQ(m.bar.openMenu(), 0);
  auto [exitColumn, exitRow] = ui.find("Exit ");
  ui.click(exitColumn, exitRow);
  ui.runPending();
  EXPECT_EQ(m.log, "F4 ");
  EXPECT_EQ(m.bar.openMenu(), -1);

  // A click elsewhere only closes the menu; it presses nothing under it.
  ui.click(4, 2);
  ui.click(38, 18);  // where E~xit's button is
  ui.runPending();
  EXPECT_EQ(m.bar.openMenu(), -1);
  EXPECT_EQ(m.log, "F4 ");
  ui.click(10, 2);  // "Options", twice: opens, closes
  ui.runPending();
  EXPECT_EQ(m.bar.openMenu(), 1);
  ui.click(10, 2);
  ui.runPending();
  EXPECT_EQ(m.bar.openMenu(), -1);
}

TEST(UiKeyNameTest, NamesShownBesideItems) {
  struct Case {
    KeyCode key;
    const char* name;
  } cases[] = {
      {Key::Alt('r'), "Alt+R"}, {0x1813, "Alt+R"},     {Key::Ctrl('L'), "Ctrl+L"},
      {0x0A, "Ctrl+J"},         {Key::F1, "F1"},       {Key::F10, "F10"},
      {Key::AltDigit(1), "Alt+1"}, {0x187D, "Alt+6"},  {Key::AltF4, "Alt+F4"},
      {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(keyName(c.key), c.name) << std::hex << c.key;
}

}  // namespace
