// Message boxes and the file dialog, answered by keys and by script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "ui/headless_backend.h"

namespace fs = std::filesystem;

namespace {

TEST(UiMessageBoxTest, ButtonCodesByKeys) {
  HeadlessUi ui;
  struct Case {
    int buttonSet;
    std::vector<KeyCode> keys;
    int code;
  } cases[] = {
      {ButtonsOk, {Key::Enter}, BoxOk},
      {ButtonsOk, {Key::Esc}, BoxOk},
      {ButtonsOk, {'o'}, BoxOk},
      {ButtonsOkCancel, {Key::Enter}, BoxOk},
      {ButtonsOkCancel, {Key::Esc}, BoxCancel},
      {ButtonsOkCancel, {Key::Tab, Key::Enter}, BoxCancel},  // Enter presses the focused one
      {ButtonsOkCancel, {'c'}, BoxCancel},
      {ButtonsOkCancel, {Key::Alt('o')}, BoxOk},
      // A question whose OK loses something: Enter and Esc both keep it.
      {ButtonsOkCancelKeep, {Key::Enter}, BoxCancel},
      {ButtonsOkCancelKeep, {Key::Esc}, BoxCancel},
      {ButtonsOkCancelKeep, {Key::Tab, Key::Enter}, BoxOk},
      {ButtonsOkCancelKeep, {'o'}, BoxOk},
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) ui.key(k);
    EXPECT_EQ(messageBox("Title", "Text", InfoBox, c.buttonSet), c.code) << "case " << (&c - cases);
    EXPECT_TRUE(openWindows().empty()) << "the box closed";
  }
  ASSERT_EQ(ui.boxes().size(), std::size(cases));
  EXPECT_EQ(ui.boxes()[4].buttons, (std::vector<std::string>{"~OK", "~Cancel"}));
  EXPECT_EQ(ui.boxes()[4].result, BoxCancel);
}

TEST(UiMessageBoxTest, ScriptedAnswersAreRecorded) {
  HeadlessUi ui;
  ui.answerNextBox(BoxCancel);
  ui.answerNextBox(BoxOk);
  EXPECT_EQ(messageBox("Question", "Go on?", InfoBox, ButtonsOkCancel, 3), BoxCancel);
  EXPECT_EQ(messageBox("Error!", "Bad", ErrorBox, ButtonsOk), BoxOk);
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].title, "Question");
  EXPECT_EQ(ui.boxes()[0].text, "Go on?");
  EXPECT_EQ(ui.boxes()[0].colour, InfoBox);
  EXPECT_EQ(ui.boxes()[0].buttonSet, ButtonsOkCancel);
  EXPECT_EQ(ui.boxes()[1].colour, ErrorBox);
  EXPECT_EQ(ui.boxes()[1].buttons, (std::vector<std::string>{"~OK"}));
}

// Rows of the box's text line, its buttons and its bottom frame, read off
// the screen while the box waits.
struct BoxRows {
  int text = -1, buttons = -1, bottom = -1, textColumn = -1;
  Cell inside;
};

BoxRows ShowBox(HeadlessUi& ui, const std::string& text, int colour) {
  BoxRows rows;
  ui.onIdle([&] {
    auto [column, row] = ui.find("No ports!");
    rows.text = row;
    rows.textColumn = column;
    rows.buttons = ui.find("OK").second;
    for (int r = rows.buttons; r < ui.screen().height(); ++r)
      if (ui.row(r).find("╚") != std::string::npos) {
        rows.bottom = r;
        break;
      }
    rows.inside = ui.cell(column - 1, row);
    ui.key(Key::Enter);
  });
  messageBox("Error!", text, colour, ButtonsOk);
  return rows;
}

TEST(UiMessageBoxTest, CentredLookAndNoEmptyLineFromTrailingBreak) {
  HeadlessUi ui;
  BoxRows plain = ShowBox(ui, "No ports!", ErrorBox);
  BoxRows trailing = ShowBox(ui, "No ports!\n", ErrorBox);
  EXPECT_EQ(plain.buttons, plain.text + 2);
  EXPECT_EQ(plain.bottom, plain.buttons + 2);
  EXPECT_EQ(trailing.text, plain.text);
  EXPECT_EQ(trailing.bottom, plain.bottom) << "a trailing line break adds no line";
  EXPECT_EQ(plain.textColumn, (80 - 9) / 2) << "centred";
  EXPECT_NEAR(plain.text, 12, 2);
  EXPECT_EQ(plain.inside.bg, Colour::Red);
  EXPECT_EQ(plain.inside.fg, Colour::White);
  EXPECT_EQ(ShowBox(ui, "No ports!", InfoBox).inside.bg, Colour::LightBlue);

  // Several lines, each centred, in order.
  ui.onIdle([&] {
    int first = ui.find("Tessaro").second, last = ui.find("ver 1.2").second;
    EXPECT_EQ(last, first + 3);
    EXPECT_EQ(ui.find("a longer credit line").second, first + 1);
    ui.key(Key::Enter);
  });
  messageBox("About", "Tessaro\na longer credit line\nsecond\nver 1.2", InfoBox, ButtonsOk);
}

TEST(UiMessageBoxTest, NormalPointerWhileOpenThenBusyAgain) {
  HeadlessUi ui;
  ui.mouse(MouseEvent::Move, 2, 2);
  ui.runPending();
  setBusyPointer(1);
  bool busyWhileOpen = true;
  Cell pointer;
  ui.onIdle([&] {
    busyWhileOpen = ui.backend().pointerBusy;
    pointer = ui.cell(2, 2);
    ui.key(Key::Enter);
  });
  messageBox("Info", "Text", InfoBox, ButtonsOk);
  EXPECT_FALSE(busyWhileOpen);
  EXPECT_EQ(pointer.bg, Colour::Yellow) << "the normal pointer's colour";
  EXPECT_EQ(busyPointer(), 1);
  EXPECT_TRUE(ui.backend().pointerBusy);
}

// The text inside the box on top, row by row: frame, scroll bar and
// buttons left out.
std::vector<std::string> BoxTextRows(HeadlessUi& ui) {
  const UiWindow& box = *openWindows().back();
  std::vector<std::string> rows;
  int buttons = ui.find("OK").second;
  for (int r = box.row(); r < buttons - 1; ++r) {
    std::string row = ui.screen().rowText(r, box.column() + 1, box.width() - 4);
    for (const char* mark : {"░", "█", "▲", "▼"})
      for (std::size_t at; (at = row.find(mark)) != std::string::npos;) row.erase(at, std::string(mark).size());
    rows.push_back(row);
  }
  return rows;
}

std::string WithoutBlanks(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
  return text;
}

TEST(UiMessageBoxTest, LongLinesWrapAndNothingIsLost) {
  HeadlessUi ui;
  struct Case {
    const char* what;
    std::string text;
    std::string wholeRow;  // a row the box must show as it is
  } cases[] = {
      {"a device error of 140 characters",
       "Couldn't open /dev/parport0: the link cable's port is held by another program "
       "(Device or resource busy); close it and try again, please.",
       "program (Device or resource busy); close it and try again, please."},
      {"a full path wraps after a slash",
       "Couldn't open file: /home/someone/calculators/ti85/backups/december/"
       "a-long-folder-name-for-backups/memory-backup-of-the-first-calculator.85b",
       "/home/someone/calculators/ti85/backups/december/"},
      {"a word longer than the box", std::string(100, 'x'), std::string(72, 'x')},
      {"a tab is expanded", "Name:\tvalue", "Name:   value"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> rows;
    int width = 0;
    ui.onIdle([&] {
      rows = BoxTextRows(ui);
      width = openWindows().back()->width();
      ui.key(Key::Enter);
    });
    messageBox("Error!", c.text, ErrorBox, ButtonsOk);
    std::string shown;
    bool wholeRowShown = false;
    for (const std::string& row : rows) {
      shown += row;
      std::size_t first = row.find_first_not_of(' ');
      if (first != std::string::npos && row.substr(first, row.find_last_not_of(' ') + 1 - first) == c.wholeRow)
        wholeRowShown = true;
    }
    EXPECT_EQ(WithoutBlanks(shown), WithoutBlanks(c.text)) << c.what;
    EXPECT_TRUE(wholeRowShown) << c.what << ": no row reads \"" << c.wholeRow << "\"";
    EXPECT_LE(width, 78) << c.what;
  }
}

TEST(UiMessageBoxTest, TextTallerThanTheScreenScrollsInside) {
  HeadlessUi ui;
  std::string text;
  for (int n = 1; n <= 30; ++n) text += "line " + std::to_string(n) + "\n";
  std::set<std::string> seen;
  int pages = 0;
  bool buttonsAlwaysShown = true;
  std::function<void()> look = [&] {
    for (const std::string& row : BoxTextRows(ui))
      if (row.find("line") != std::string::npos) seen.insert(WithoutBlanks(row));
    if (ui.find("OK").second < 0 || ui.find("Cancel").second < 0) buttonsAlwaysShown = false;
    if (seen.count("line30") || ++pages > 10) {
      ui.key(Key::Esc);
      return;
    }
    ui.key(Key::PageDown);
    ui.onIdle(look);
  };
  ui.onIdle(look);
  EXPECT_EQ(messageBox("Info", text, InfoBox, ButtonsOkCancel), BoxCancel);
  EXPECT_EQ(seen.size(), 30u) << "every line could be read";
  EXPECT_GE(pages, 1) << "it took scrolling";
  EXPECT_TRUE(buttonsAlwaysShown);

  // The wheel over the text scrolls it too.
  std::string before, after;
  ui.onIdle([&] {
    before = BoxTextRows(ui)[1];
    auto [column, row] = ui.find("line 5");
    ui.mouse(MouseEvent::WheelDown, column, row);
    ui.onIdle([&] {
      after = BoxTextRows(ui)[1];
      ui.key(Key::Enter);
    });
  });
  messageBox("Info", text, InfoBox, ButtonsOk);
  EXPECT_NE(before, after);
}

TEST(UiMessageBoxTest, BoxFromATallScreenKeepsItsButtonsWhenTheScreenShrinks) {
  HeadlessUi ui;
  setTextMode(5);  // 80x50
  std::string text;
  for (int n = 1; n <= 40; ++n) text += "line " + std::to_string(n) + "\n";
  ui.onIdle([&] {
    EXPECT_GT(ui.find("line 40").second, 24) << "the tall screen shows the whole text";
    ui.backend().maxRows = 25;  // the terminal shrinks
    PushInput({InputEvent::Resize, 0, {}});
    ui.onIdle([&] {
      auto [column, row] = ui.find("Cancel");
      EXPECT_GE(row, 0) << ui.text();
      EXPECT_LT(row, 25);
      const UiWindow& box = *openWindows().back();
      EXPECT_LE(box.row() - 1 + box.height(), 25);
      ui.click(column, row);
    });
  });
  EXPECT_EQ(messageBox("Info", text, InfoBox, ButtonsOkCancel), BoxCancel) << "the click reached it";
}

class UiFileDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tessaro_ui_dialog_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "Beta");
    for (const char* name : {"GAME.85P", "a.85g", "pic.BMP", "notes.txt"}) std::ofstream(dir / name) << "x";
    std::ofstream(dir / "sub" / "x.85s") << "x";
    setFileDialogDirectory(dir.string());
  }
  void TearDown() override { fs::remove_all(dir); }

  // The dialog's screen while it waits, then Esc.
  std::string Listing(const std::string& mask) {
    std::string text;
    ui.onIdle([&] {
      text = ui.text();
      ui.key(Key::Esc);
    });
    EXPECT_EQ(fileDialog("Open", mask), "");
    return text;
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  HeadlessUi ui;
  fs::path dir;
};

TEST_F(UiFileDialogTest, ListsDirectoriesThenMatchingFilesCaseInsensitively) {
  std::string text = Listing("*.85*");
  std::size_t up = text.find("../"), beta = text.find("Beta/"), sub = text.find("sub/"),
              a = text.find("a.85g"), game = text.find("GAME.85P");
  ASSERT_NE(game, std::string::npos) << text;
  EXPECT_LT(up, beta);
  EXPECT_LT(beta, sub);
  EXPECT_LT(sub, a);
  EXPECT_LT(a, game);
  EXPECT_EQ(text.find("notes.txt"), std::string::npos);
  EXPECT_EQ(text.find("pic.BMP"), std::string::npos);
  EXPECT_NE(text.find(dir.string()), std::string::npos) << "current directory shown";
  EXPECT_NE(text.find(" Open "), std::string::npos) << "title";
  EXPECT_NE(text.find("Cancel"), std::string::npos);

  EXPECT_NE(Listing("*.bmp").find("pic.BMP"), std::string::npos);
  ASSERT_EQ(ui.dialogs().size(), 2u);
  EXPECT_EQ(ui.dialogs()[0].mask, "*.85*");
  EXPECT_EQ(ui.dialogs()[0].directory, dir.string());
  EXPECT_EQ(ui.dialogs()[0].okText, "~OK");
  EXPECT_EQ(ui.dialogs()[0].result, "") << "cancelled";
}

TEST_F(UiFileDialogTest, TypedNameGetsTheMaskExtensionOnlyWhenFixed) {
  struct Case {
    const char* mask;
    const char* typed;
    const char* file;
  } cases[] = {
      {"*.bmp", "pic", "pic.bmp"},        {"*.bmp", "pic.pcx", "pic.pcx"},
      {"*.85*", "game", "game"},          {"*.85g", "b", "b.85g"},
      {"*.bmp", "  spaced ", "spaced.bmp"}, {"*.pcx", "sub/y", "sub/y.pcx"},
  };
  for (const Case& c : cases) {
    ui.type(c.typed);
    ui.key(Key::Enter);
    EXPECT_EQ(fileDialog("Save As", c.mask, "~Save", ""), Path(c.file)) << c.typed;
  }
  EXPECT_EQ(ui.dialogs().back().okText, "~Save");
  EXPECT_EQ(ui.dialogs().back().cancelText, "~Cancel") << "the kit's word for an empty text";

  // Scripted answers take the same road, from the folder typed last; an
  // empty one cancels.
  ui.answerNextFileDialog("shot");
  EXPECT_EQ(fileDialog("Save As", "*.bmp"), Path("sub/shot.bmp"));
  ui.cancelNextFileDialog();
  EXPECT_EQ(fileDialog("Save As", "*.bmp"), "");
  EXPECT_EQ(ui.dialogs().back().result, "");
}

TEST_F(UiFileDialogTest, NavigatesIntoDirectoriesAndUp) {
  // A typed directory name enters it; the list then chooses a file there.
  ui.type("sub");
  ui.keys({Key::Enter, Key::Tab, Key::Down, Key::Enter});
  EXPECT_EQ(fileDialog("Open", "*.85*"), Path("sub/x.85s"));

  // The next dialog starts where the last one ended; ".." goes up.
  ui.keys({Key::Down, Key::Enter});  // Down reaches the list; ".." is its first entry
  ui.type("a.85g");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Open", "*.85*"), Path("a.85g"));
  EXPECT_EQ(ui.dialogs().back().directory, (dir / "sub").string());

  // A click on a highlighted entry chooses it; a typed mask relists.
  std::string afterMask;
  ui.type("*.txt");
  ui.key(Key::Enter);
  ui.onIdle([&] {
    afterMask = ui.text();
    auto [column, row] = ui.find("notes.txt");
    ui.click(column, row);
    ui.click(column, row);
  });
  EXPECT_EQ(fileDialog("Open", "*.85*"), Path("notes.txt"));
  EXPECT_EQ(afterMask.find("a.85g"), std::string::npos);
}

TEST_F(UiFileDialogTest, UnreadableDirectoryShowsAnErrorInside) {
  setFileDialogDirectory((dir / "gone").string());
  std::string text = Listing("*.85*");
  EXPECT_NE(text.find("Cannot read directory"), std::string::npos) << text;
  // Going into something that cannot be listed keeps the old listing.
  setFileDialogDirectory(dir.string());
  std::string kept;
  ui.onIdle([&] {
    kept = ui.text();
    ui.key(Key::Esc);
  });
  ui.type(dir.string() + "/nowhere/*.85*");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Open", "*.85*"), "");
  EXPECT_NE(kept.find("GAME.85P"), std::string::npos) << kept;
}

TEST_F(UiFileDialogTest, ResultBufferIsTheKitsAndReused) {
  ui.answerNextFileDialog("one.85g");
  ui.answerNextFileDialog("two.85g");
  const std::string& first = fileDialog("Save As", "*.85g");
  const std::string& second = fileDialog("Save As", "*.85g");
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first, Path("two.85g"));
}

}  // namespace

namespace {

// The name line of the dialog on screen: the cells after "Name".
std::string NameLine(HeadlessUi& ui) {
  auto [column, row] = ui.find("Name");
  std::string line = ui.screen().rowText(row, column + 7, 48);
  return line.substr(0, line.find_last_not_of(' ') + 1);
}

TEST_F(UiFileDialogTest, NameLineStartsWithTheMaskSelected) {
  std::string shown;
  Cell first;
  ui.onIdle([&] {
    shown = NameLine(ui);
    auto [column, row] = ui.find("*.85g");
    first = ui.cell(column, row);
    ui.key(Key::Enter);  // Enter on the mask alone lists it
    ui.onIdle([&] {
      EXPECT_NE(ui.find("a.85g").second, -1) << ui.text();
      EXPECT_NE(ui.find("Files (*.85g)").second, -1) << "the list says what it holds";
      ui.type("b");  // the mask is selected again: typing replaces it
      ui.key(Key::Enter);
    });
  });
  EXPECT_EQ(fileDialog("Save As", "*.85g"), Path("b.85g"));
  EXPECT_EQ(shown, "*.85g");
  EXPECT_EQ(first.bg, Colour::LightGrey) << "shown selected";
}

// A folder typed as part of a name is where the next dialog starts, as if
// the user had gone there; a cancelled dialog leaves it where it was left.
TEST_F(UiFileDialogTest, AFolderTypedInANameIsWhereTheNextDialogStarts) {
  ui.type("Beta/shot");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.bmp"), Path("Beta/shot.bmp"));
  ui.type(Path("sub") + "/two");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.bmp"), Path("sub/two.bmp"));
  EXPECT_EQ(ui.dialogs().back().directory, Path("Beta"));
  EXPECT_EQ(Listing("*.bmp").find(Path("Beta")), std::string::npos);
  EXPECT_EQ(ui.dialogs().back().directory, Path("sub"));
}

// Asked again after a failed save, the dialog opens in that file's folder
// with its name typed and selected, as the mask is the first time: Enter
// takes it as it stands, typing replaces it (a name typed after a failed
// one never lands behind it), and an arrow key edits it.
TEST_F(UiFileDialogTest, AskedAgainItShowsTheNameTypedSelected) {
  std::string shown;
  Cell first;
  ui.onIdle([&] {
    shown = NameLine(ui);
    auto [column, row] = ui.find("x.85s");
    first = ui.cell(column, row);
    ui.key(Key::Enter);
  });
  EXPECT_EQ(fileDialog("Save As", "*.85g", "~Save", "~Cancel", Path("sub/x.85s")), Path("sub/x.85s"));
  EXPECT_EQ(shown, "x.85s");
  EXPECT_EQ(first.bg, Colour::LightGrey) << "shown selected";
  EXPECT_EQ(ui.dialogs().back().directory, Path("sub"));
  EXPECT_EQ(ui.dialogs().back().typed, "x.85s");

  ui.type(Path("Beta") + "/kept");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.85g", "~Save", "~Cancel", Path("sub/x.85s")), Path("Beta/kept.85g"));

  ui.keys({Key::Left, Key::Backspace, Key::Backspace});
  ui.type("y");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.85g", "~Save", "~Cancel", Path("sub/x.85s")), Path("sub/x.8y"));
}

// A cancel the dialog's question turns down leaves it open as it was, the
// name typed still on its name line.
TEST_F(UiFileDialogTest, ACancelTurnedDownKeepsTheDialogAsItWas) {
  int asked = 0;
  std::string shownAfter;
  ui.onIdle([&] {
    ui.type("sub/kept");
    ui.key(Key::Esc);
    ui.onIdle([&] {
      shownAfter = NameLine(ui);
      ui.key(Key::Esc);
    });
  });
  const auto confirm = [&] { return ++asked == 2; };
  EXPECT_EQ(fileDialog("Save As", "*.85g", "~Save", "~Cancel", "", confirm), "");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(shownAfter, "sub/kept");

  ui.type("x");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.85g", "~Save", "~Cancel", "", confirm), Path("x.85g"));
  EXPECT_EQ(asked, 2) << "asked only when cancelling";
}

TEST_F(UiFileDialogTest, TypingAndEditingWorkInWholeCharacters) {
  struct Case {
    std::vector<std::string> steps;  // text to type, or one of the keys named below
    const char* file;
  } cases[] = {
      {{"café"}, "café.85g"},
      {{"cafX", "<BS>", "é"}, "café.85g"},
      {{"éa", "<Left>", "<Left>", "<Del>", "b"}, "ba.85g"},
      {{"日本", "<Home>", "<Del>", "語"}, "語本.85g"},
      {{"<End>", "<BS>", "<BS>", "<BS>", "<BS>", "<BS>", "ß"}, "ß.85g"},
      {{"<BS>", "x"}, "x.85g"},  // Backspace on the selected mask clears it
  };
  for (const Case& c : cases) {
    for (const std::string& step : c.steps) {
      if (step == "<BS>") ui.key(Key::Backspace);
      else if (step == "<Del>") ui.key(Key::Delete);
      else if (step == "<Left>") ui.key(Key::Left);
      else if (step == "<Home>") ui.key(Key::Home);
      else if (step == "<End>") ui.key(Key::End);
      else ui.type(step);
    }
    ui.key(Key::Enter);
    EXPECT_EQ(fileDialog("Save As", "*.85g"), Path(c.file)) << c.file;
  }

  // Double-width characters show as themselves, and a click places the
  // cursor before the character under it.
  std::string shown;
  ui.onIdle([&] {
    shown = NameLine(ui);
    auto [column, row] = ui.find("本");
    ui.click(column + 1, row);  // the right half of 本
    ui.type("x");
    ui.key(Key::Enter);
  });
  ui.type("日本語");
  EXPECT_EQ(fileDialog("Save As", "*.85g"), Path("日x本語.85g"));
  EXPECT_EQ(shown, "日本語");
}

TEST_F(UiFileDialogTest, ListEntriesAreReturnedExactlyAsListed) {
  for (const char* name : {"what?.bmp", "star*.bmp", " lead.bmp"}) std::ofstream(dir / name) << "x";
  struct Case {
    const char* name;
    std::vector<KeyCode> keys;
  } cases[] = {
      {" lead.bmp", {Key::Down, Key::Down, Key::Down, Key::Down, Key::Enter}},  // .., Beta, sub, then files
      {"star*.bmp", {Key::Down, 's', 't', 'a', Key::Enter}},
      {"what?.bmp", {Key::Down, 'w', Key::Tab, Key::Enter}},  // OK with the entry in the name line
  };
  for (const Case& c : cases) {
    for (KeyCode k : c.keys) ui.key(k);
    EXPECT_EQ(fileDialog("Open", "*.bmp"), Path(c.name)) << "'" << c.name << "'";
  }
}

TEST_F(UiFileDialogTest, FolderNamesAndMissingFoldersAreRefusedInside) {
  struct Case {
    const char* typed;
    std::string error;  // shown inside the dialog
  } cases[] = {
      {"nowhere/", "No such folder: " + Path("nowhere")},
      {"nowhere/x", "No such folder: " + Path("nowhere")},
      {"a.85g/", "No such folder: " + Path("a.85g")},
  };
  for (const Case& c : cases) {
    std::string text;
    ui.onIdle([&] {
      text = ui.text();
      ui.key(Key::Esc);
    });
    ui.type(c.typed);
    ui.key(Key::Enter);
    EXPECT_EQ(fileDialog("Save As", "*.85g"), "") << c.typed << " was not returned";
    EXPECT_NE(text.find(c.error), std::string::npos) << c.typed << "\n" << text;
  }
  // An existing folder typed with its "/" is entered; "~/" is the home folder.
  ui.type("sub/");
  ui.key(Key::Enter);
  ui.type("y");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.85g"), Path("sub/y.85g"));
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", dir.c_str(), 1);
  ui.type("~/z");
  ui.key(Key::Enter);
  EXPECT_EQ(fileDialog("Save As", "*.85g"), Path("z.85g"));
  setenv("HOME", oldHome.c_str(), 1);
}

TEST_F(UiFileDialogTest, DeletedWorkingFolderStillGivesFullPaths) {
  fs::path old = fs::current_path();
  fs::path gone = dir / "gone";
  fs::create_directories(gone);
  fs::current_path(gone);
  fs::remove(gone);
  std::string oldPwd = std::getenv("PWD") ? std::getenv("PWD") : "";
  setenv("PWD", gone.c_str(), 1);  // as a shell keeps it
  setFileDialogDirectory("");
  ui.keys({Key::Down, Key::Enter, Key::Alt('n')});  // ".." of the deleted folder, then the name
  ui.type("w");
  ui.key(Key::Enter);
  std::string path = fileDialog("Save As", "*.85g");
  fs::current_path(old);
  setenv("PWD", oldPwd.c_str(), 1);
  EXPECT_EQ(path, Path("w.85g"));
}

TEST_F(UiFileDialogTest, FirstClickOnlyHighlights) {
  auto at = [&](const std::string& text) { return ui.find(text); };
  std::vector<std::string> steps;
  ui.onIdle([&] {
    auto [column, row] = at("../");
    ui.click(column, row);  // ".." is highlighted as the list opens: this only focuses it
    ui.onIdle([&, column, row] {
      steps.push_back(ui.find(dir.string()).second >= 0 ? "still here" : "went up");
      auto frame = at("Files (");
      ui.click(frame.first, frame.second);  // the frame chooses nothing
      ui.click(column, row + 1);            // "Beta/": highlighted
      ui.onIdle([&] {
        steps.push_back(ui.find((dir / "Beta").string()).second >= 0 ? "entered" : "highlighted");
        auto [c, r] = at("a.85g");
        ui.click(c, r);
        ui.click(c, r);  // the second press on it chooses it
      });
    });
  });
  EXPECT_EQ(fileDialog("Open", "*.85g"), Path("a.85g"));
  EXPECT_EQ(steps, (std::vector<std::string>{"still here", "highlighted"}));
}

// A double click acts once: on a highlighted "../" it goes up one folder,
// its second press only highlighting the new listing's "../"; a double
// click on a folder not highlighted opens it.
TEST_F(UiFileDialogTest, ADoubleClickOpensOneFolder) {
  fs::create_directories(dir / "sub" / "deeper");
  // The folder the dialog shows after clicks on an entry, the first of
  // them only focusing the list.
  auto shownAfter = [&](const fs::path& start, const std::string& entry, int clicks) {
    setFileDialogDirectory(start.string());
    std::string shown;
    ui.onIdle([&] {
      auto [column, row] = ui.find(entry);
      for (int n = 0; n < clicks; ++n) ui.click(column, row);
      ui.onIdle([&] {
        for (const fs::path& folder : {dir / "sub" / "deeper", dir / "sub", dir})
          if (shown.empty() && ui.find(folder.string() + " ").second >= 0) shown = folder.string();
        ui.key(Key::Esc);
      });
    });
    EXPECT_EQ(fileDialog("Open", "*.85*"), "");
    return shown;
  };
  EXPECT_EQ(shownAfter(dir / "sub" / "deeper", "../", 3), (dir / "sub").string());
  EXPECT_EQ(shownAfter(dir, "sub/", 3), (dir / "sub").string());
  EXPECT_EQ(shownAfter(dir / "sub" / "deeper", "../", 5), dir.string());  // two double clicks
}

TEST_F(UiFileDialogTest, TypedMaskLeavesTheDefaultExtension) {
  struct Case {
    const char* mask;
    const char* file;
  } cases[] = {{"*.txt", "b.85g"}, {"*", "b.85g"}, {"sub/*.85s", "sub/b.85g"}};
  for (const Case& c : cases) {
    std::string listing;
    ui.type(c.mask);
    ui.key(Key::Enter);
    ui.onIdle([&] {
      listing = ui.text();
      ui.type("b");
      ui.key(Key::Enter);
    });
    EXPECT_EQ(fileDialog("Save As", "*.85g"), Path(c.file)) << c.mask;
    EXPECT_NE(listing.find(std::string("Files (") + fs::path(c.mask).filename().string() + ")"),
              std::string::npos) << c.mask;
    setFileDialogDirectory(dir.string());
  }
}

TEST_F(UiFileDialogTest, LongListScrollsAndTakesTypeAhead) {
  for (int n = 0; n < 20; ++n) std::ofstream(dir / ("f" + std::to_string(10 + n) + ".85g")) << "x";
  std::ofstream(dir / "my file.85g") << "x";
  std::ofstream(dir / "my_other.85g") << "x";
  std::ofstream(dir / (std::string(70, 'L') + ".85g")) << "x";
  int rowsShown = 0;
  bool bar = false, wheelScrolled = false, ellipsis = false;
  ui.onIdle([&] {
    for (int r = 0; r < ui.screen().height(); ++r)
      if (ui.row(r).find(".85g ") != std::string::npos || ui.row(r).find("/ ") != std::string::npos) ++rowsShown;
    bar = ui.find("▼").second >= 0;
    auto [column, row] = ui.find("f11.85g");
    ui.mouse(MouseEvent::WheelDown, column, row);
    ui.onIdle([&] {
      wheelScrolled = ui.find("../").second < 0;
      ui.key(Key::Down);  // into the list
      ui.type("my ");     // the space belongs to the name looked for
      ui.key(Key::End);
      ui.onIdle([&] {
        ellipsis = ui.find("LLL…").second >= 0;
        ui.key(Key::Home);
        ui.type("my ");
        ui.key(Key::Enter);
      });
    });
  });
  EXPECT_EQ(fileDialog("Open", "*.85g"), Path("my file.85g"));
  EXPECT_GT(rowsShown, 8) << "the list takes the room of a 25-row screen";
  EXPECT_TRUE(bar) << "a scroll bar shows there is more";
  EXPECT_TRUE(wheelScrolled);
  EXPECT_TRUE(ellipsis) << "a long name ends in an ellipsis";
}

}  // namespace
