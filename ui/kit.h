// The text UI kit: application and event loop, windows, push buttons,
// static texts, radio buttons in group boxes, a menu bar with pull-down
// menus, a progress bar, message boxes, a file dialog and a help window.
// Widgets draw into a CellGrid and take events from platform/input.h; a
// UiBackend (screen.h) shows the grid: in memory for tests, on stderr for
// command-line tools, or on a terminal, each a backend beside the kit in
// ui/. The kit stands on the machine layer alone and knows nothing of what
// the program does with it.
//
// Places: a window by the screen column and row of its top-left corner,
// counted from 1; a control by column and row counted from 0 from its
// window's top-left frame cell (or from its group box's top-left cell).
// Colours: n under 16 is background n with white text (9 light blue,
// 2 green, 4 red); 16 and up is a DOS attribute byte (background * 16 +
// text colour). "~" before a letter marks a hot key. In static texts "[cX]"
// (X a hex digit) sets the text colour and '\n' breaks the line.
//
// Every window, control and the application object record "built" and
// "destroyed" lines in the life log (see uiLifeLog below).
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/keys.h"
#include "ui/screen.h"

// Menu item flags.
constexpr int ItemDisabled = 1;
constexpr int ItemChecked = 2;
constexpr int ItemToggles = 4;  // the check mark flips before the handler runs

// Message box looks (the window colour of the box).
constexpr int ErrorBox = 4;
constexpr int InfoBox = 9;

// Message box button sets and their codes.
constexpr int ButtonsOk = 0;        // "~OK" = 1
constexpr int ButtonsOkCancel = 1;  // "~OK" = 1, "~Cancel" = 2
// The same two buttons for a question whose OK loses something: Cancel has
// the focus and Enter presses it, so a key pressed by habit keeps it.
constexpr int ButtonsOkCancelKeep = 2;
constexpr int BoxOk = 1;
constexpr int BoxCancel = 2;
constexpr int NoSound = -1;

// Push button flags.
constexpr int ButtonDefault = 1;  // Enter presses it
constexpr int ButtonCancel = 2;   // Esc presses it

// One row of a menu table; a row with no text (nullptr or "") ends the
// table. The text "\xC4" alone makes a separator.
struct MenuItemSpec {
  const char* text;
  int flags;
  KeyCode key;       // shortcut, 0 for none
  const char* help;  // shown on the window's status line while highlighted
};

using UiHandler = std::function<void()>;
using UiItemHandler = std::function<void(int item)>;  // item from 1, separators counted

// The kit's words in the language the application was built with.
enum class UiWord {
  Ok, Cancel, Index, HelpFileNotFound, InvalidHelpFile, NoHelpOnTopic,
  Contents, IndexButton, Back, Previous, Next,
  FileName, Directory, Files, CannotReadDirectory, Open, NoSuchFolder
};
const char* uiWord(UiWord word);

// The name shown for a shortcut key: "Alt+R", "Ctrl+L", "F1", "Alt+1"...;
// empty for 0.
std::string keyName(KeyCode key);

// ---------------------------------------------------------------------------
// Life log: "built <Kind> \"<text>\"" and "destroyed <Kind> \"<text>\"", in
// the order it happens. Kinds: Application, Window, HelpWindow, PushButton,
// StaticText, GroupBox, RadioButton, MenuBar, Menu, ProgressBar. When the
// environment variable TESSARO_UI_LOG names a file, each line is appended
// to it at once. The kit's own short-lived boxes and dialogs do not log.
const std::vector<std::string>& uiLifeLog();
void clearUiLifeLog();

// ---------------------------------------------------------------------------
class UiWindow;
class UiGroupBox;
class UiMenuBar;
class UiRadioButton;

// The base of everything placed in a window.
class UiControl {
 public:
  virtual ~UiControl();
  UiControl(const UiControl&) = delete;
  UiControl& operator=(const UiControl&) = delete;

  UiWindow* window() const { return owner; }
  int column() const { return col; }  // within the window
  int row() const { return line; }
  int width() const { return wide; }
  int height() const { return high; }
  bool enabled() const { return isEnabled; }
  // Disabled controls are greyed and take no focus, key or click.
  void enableControl(bool enable);
  const std::string& text() const { return caption; }

  // For the kit and for controls built on it.
  virtual void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const = 0;
  virtual bool takesFocus() const { return false; }
  // A key while focused; true when used.
  virtual bool handleKey(KeyCode) { return false; }
  // Plain letters go to the focused control first when this is true.
  virtual bool takesText() const { return false; }
  // A mouse event inside the control (cell relative to the control).
  virtual bool handleMouse(const MouseEvent&, int, int) { return false; }
  // Lower-case hot key letter or digit, 0 for none.
  virtual char hotKey() const { return 0; }
  virtual void pressHotKey() {}
  // A typed character outside ASCII while focused (text controls); true
  // when used.
  virtual bool handleCharacter(char32_t) { return false; }
  bool contains(int windowColumn, int windowRow) const;
  void detachFromWindow() { owner = nullptr; }
  // Moves the control within its window (for windows that lay themselves
  // out again when the screen changes size).
  void place(int column, int row) {
    col = column;
    line = row;
  }

 protected:
  // kind and logging: see the life log. Kit-internal controls pass
  // logged = false.
  UiControl(UiWindow& window, const char* kind, int column, int row, int width, int height,
            std::string text, bool logged = true);
  void setCaption(std::string text) { caption = std::move(text); }
  void resize(int width, int height) { wide = width; high = height; }

 private:
  UiWindow* owner;
  const char* kindName;
  int col, line, wide, high;
  std::string caption;
  bool isEnabled = true;
  bool logs;
};

inline void enableControl(UiControl& control, bool enable) { control.enableControl(enable); }

// A window: frame with the title in its top row (row 0), an optional
// status line as its last row, optional close box (when it has a close
// handler), draggable by its title bar when movable.
class UiWindow {
 public:
  UiWindow(int colour, int column, int row, int width, int height, const char* title,
           bool statusLine, bool modal, bool movable);
  virtual ~UiWindow();
  UiWindow(const UiWindow&) = delete;
  UiWindow& operator=(const UiWindow&) = delete;

  // Puts the window on top and makes it active. A modal window runs a
  // nested event loop here until it is closed.
  void openWindow();
  void closeWindow();
  bool isOpen() const { return open; }
  void setStatusText(const std::string& text) { status = text; }
  const std::string& statusText() const { return status; }
  // Run by the close box (mouse) and Alt+F4; without one there is no close
  // box.
  void setCloseHandler(UiHandler handler) { closeHandler = std::move(handler); }
  bool hasCloseHandler() const { return bool(closeHandler); }
  void runCloseHandler();

  int colour() const { return paint; }
  int column() const { return left; }  // from 1
  int row() const { return top; }
  int width() const { return wide; }
  int height() const { return high; }
  const std::string& title() const { return caption; }
  void setTitle(const std::string& title) { caption = title; }
  bool hasStatusLine() const { return statusLine; }
  bool isModal() const { return modal; }
  bool isMovable() const { return movable; }
  void moveTo(int column, int row);
  // The screen changed size: the window moves just enough to stay on
  // screen. Windows that can lay themselves out again (the kit's boxes and
  // dialogs) also shrink to fit.
  virtual void fitScreen();
  UiMenuBar* menuBar() const { return bar; }

  // For the kit and for windows built on it.
  const std::vector<UiControl*>& controls() const { return parts; }
  UiControl* focusedControl() const { return focus; }
  void setFocus(UiControl* control);
  void moveFocus(int step);  // +1 Tab, -1 Shift+Tab
  virtual void draw(CellGrid& grid, bool active) const;
  // A key for this window before the kit's own handling; true when used.
  virtual bool handleKey(KeyCode) { return false; }
  void addControl(UiControl* control);
  void removeControl(UiControl* control);
  void attachMenuBar(UiMenuBar* menuBar) { bar = menuBar; }

 protected:
  // Windows built by the kit itself (boxes, dialogs) pass logged = false.
  UiWindow(int colour, int column, int row, int width, int height, const char* title,
           bool statusLine, bool modal, bool movable, const char* kind, bool logged);
  void resizeWindow(int width, int height);

 private:
  int paint, left, top, wide, high;
  std::string caption;
  bool statusLine, modal, movable;
  const char* kindName;
  bool logs;
  bool open = false;
  std::string status;
  UiHandler closeHandler;
  std::vector<UiControl*> parts;  // in build order
  UiControl* focus = nullptr;
  UiMenuBar* bar = nullptr;
};

inline void openWindow(UiWindow& window) { window.openWindow(); }
inline void closeWindow(UiWindow& window) { window.closeWindow(); }
inline void setStatusText(UiWindow& window, const std::string& text) { window.setStatusText(text); }

// A push button with a shadow; flags ButtonDefault / ButtonCancel.
class UiPushButton : public UiControl {
 public:
  UiPushButton(UiWindow& window, int column, int row, int width, const char* text, int flags = 0);
  ~UiPushButton() override;
  void setPressHandler(UiHandler handler) { onPress = std::move(handler); }
  // Runs the handler if the button is enabled.
  void press();
  bool isDefault() const { return (flags & ButtonDefault) != 0; }
  bool isCancel() const { return (flags & ButtonCancel) != 0; }

  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
  bool takesFocus() const override { return enabled(); }
  bool handleKey(KeyCode key) override;
  bool handleMouse(const MouseEvent& event, int column, int row) override;
  char hotKey() const override;
  void pressHotKey() override { press(); }

  // Kit-internal buttons (boxes, dialogs, help window) do not log.
  UiPushButton(UiWindow& window, int column, int row, int width, const char* text, int flags,
               bool logged);

 private:
  int flags;
  UiHandler onPress;
};

// Text with colour markup, sized by the text it is built with (longest
// line by lines); later texts are drawn in that area and cut to it.
class UiStaticText : public UiControl {
 public:
  UiStaticText(UiWindow& window, int column, int row, const char* text);
  ~UiStaticText() override;
  void setText(const std::string& text) { setCaption(text); }
  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
};

inline void setText(UiStaticText& control, const std::string& text) { control.setText(text); }

// A line of plain text shown broken at spaces into the rows of its area,
// drawing nothing at all while it is empty, so that what lies under it
// shows. A helper of a window, kept out of the life log.
class UiNoticeText : public UiControl {
 public:
  UiNoticeText(UiWindow& window, int column, int row, int columns, int rows);
  ~UiNoticeText() override;
  void show(const std::string& line);
  const std::string& line() const { return text(); }
  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
};

// A framed box with a title (with hot key) that holds radio buttons.
class UiGroupBox : public UiControl {
 public:
  UiGroupBox(UiWindow& window, int column, int row, int width, int height, const char* title);
  ~UiGroupBox() override;
  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
  char hotKey() const override;
  void pressHotKey() override;  // focuses the selected radio button
  UiRadioButton* selected() const;

  void addRadio(UiRadioButton* radio);
  void removeRadio(UiRadioButton* radio);
  const std::vector<UiRadioButton*>& radios() const { return members; }

 private:
  std::vector<UiRadioButton*> members;
};

// One choice of a group; exactly one of a group is selected.
class UiRadioButton : public UiControl {
 public:
  // column and row count from the group box's top-left cell. Building with
  // selected = true selects this one (without running any handler).
  UiRadioButton(UiGroupBox& group, int column, int row, int width, const char* text,
                bool selected = false, bool enabled = true);
  ~UiRadioButton() override;
  void setSelectHandler(UiHandler handler) { onSelect = std::move(handler); }
  // Selects this button; runs its handler only when it was not selected.
  void selectRadio();
  bool isSelected() const { return chosen; }
  UiGroupBox* group() const { return box; }

  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
  bool takesFocus() const override;
  bool handleKey(KeyCode key) override;
  bool handleMouse(const MouseEvent& event, int column, int row) override;
  char hotKey() const override;
  void pressHotKey() override;
  void markSelected(bool on) { chosen = on; }
  void detachFromGroup() { box = nullptr; }

 private:
  UiGroupBox* box;
  bool chosen = false;
  UiHandler onSelect;
};

inline void selectRadio(UiRadioButton& radio) { radio.selectRadio(); }

// Caption on its first row, bar and percentage on the second.
class UiProgressBar : public UiControl {
 public:
  UiProgressBar(UiWindow& window, int column, int row, int width, const char* caption,
                int maximum = 100);
  ~UiProgressBar() override;
  // Clamped to 0..maximum.
  void setProgress(int value);
  int progress() const { return value; }
  void setText(const std::string& caption) { setCaption(caption); }
  // The percentage shown, 0..100.
  int percent() const;
  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;

 private:
  int maximum;
  int value = 0;
};

inline void setProgress(UiProgressBar& bar, int value) { bar.setProgress(value); }
inline void setText(UiProgressBar& bar, const std::string& caption) { bar.setText(caption); }

// A one-line text field that edits whole characters; it scrolls to keep the
// cursor in view. Its text may be selected as a whole: typing then replaces
// it, an arrow key keeps it and moves the cursor. Letters typed while it has
// the focus are text, never hot keys.
class UiInputLine : public UiControl {
 public:
  UiInputLine(UiWindow& window, int column, int row, int width, bool logged = true);
  ~UiInputLine() override;
  std::string value() const;
  // The text, the cursor at its end; selectAll selects it.
  void setValue(const std::string& text, bool selectAll = false);
  // Typed into or deleted from since the last setValue.
  bool edited() const { return changed; }
  void markEdited() { changed = true; }
  // Runs after every change the user makes.
  void setChangeHandler(UiHandler handler) { onChange = std::move(handler); }
  // Alt and this letter (or digit) focuses the line: the hot key of the
  // label beside it. 0 for none.
  void setHotKey(char letter) { hot = letter; }

  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
  bool takesFocus() const override { return enabled(); }
  bool takesText() const override { return true; }
  bool handleKey(KeyCode key) override;
  bool handleCharacter(char32_t c) override;
  bool handleMouse(const MouseEvent& event, int column, int row) override;
  char hotKey() const override { return hot; }

 private:
  std::size_t firstShown() const;
  void clearSelected();
  void insert(char32_t c);
  void changedByUser();
  std::u32string chars;
  std::size_t cursor = 0;
  bool selected = false;
  bool changed = false;
  char hot = 0;
  UiHandler onChange;
};

// One entry of a list box; an accented one (a folder) is drawn in blue.
struct UiListItem {
  std::string text;
  bool accent = false;
};

// A framed list with its title in the top frame (its "~" hot key focuses
// the list), one entry highlighted, and a scroll bar when the entries do not
// fit. The arrows, Page Up, Page Down, Home and End move the highlight,
// letters typed find the first entry that starts with them, Enter chooses
// the highlighted entry. A press on an entry highlights it; a press on the
// highlighted entry of a list that had the focus (a double click) chooses
// it.
class UiListBox : public UiControl {
 public:
  UiListBox(UiWindow& window, int column, int row, int width, int height, const char* title,
            bool logged = true);
  ~UiListBox() override;
  // New entries, the highlight on the one given (not counted as a move).
  void setItems(std::vector<UiListItem> items, int highlighted = 0);
  void setItemText(int index, const std::string& text);
  const std::vector<UiListItem>& items() const { return entries; }
  // The highlighted entry, 0 when there is none.
  int highlighted() const { return selected; }
  // Moves the highlight as the user does: the move handler runs.
  void highlight(int index);
  void setTitle(const std::string& title) { setCaption(title); }
  void setArea(int column, int row, int width, int height);
  // The highlight moved to an entry; an entry was chosen.
  void setMoveHandler(std::function<void(int index)> handler) { onMove = std::move(handler); }
  void setChooseHandler(std::function<void(int index)> handler) { onChoose = std::move(handler); }

  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
  bool takesFocus() const override { return enabled(); }
  // Letters typed here find entries, never press a hot key.
  bool takesText() const override { return true; }
  bool handleKey(KeyCode key) override;
  bool handleCharacter(char32_t c) override;
  bool handleMouse(const MouseEvent& event, int column, int row) override;
  char hotKey() const override;
  void pressHotKey() override;

 private:
  int rows() const { return std::max(1, height() - 2); }
  bool scrolls() const { return int(entries.size()) > rows(); }
  void scrollTo(int row);
  int thumbRow() const;
  int findPrefix(const std::u32string& prefix) const;
  void typeAhead(char32_t c);
  void choose();
  std::vector<UiListItem> entries;
  int selected = 0, top = 0;
  // The highlight was moved by the user in these entries, not just left
  // where they came: only then does a press choose it.
  bool movedHere = false;
  std::u32string typed;  // type-ahead: what was typed since the last move
  std::function<void(int)> onMove, onChoose;
};

class UiMenu;

// The menu bar of a window, drawn by the kit under its title bar (row 1).
class UiMenuBar {
 public:
  explicit UiMenuBar(UiWindow& window);
  ~UiMenuBar();
  UiMenuBar(const UiMenuBar&) = delete;
  UiMenuBar& operator=(const UiMenuBar&) = delete;
  UiWindow* window() const { return owner; }
  const std::vector<UiMenu*>& menus() const { return members; }

  // The bar in use: which menu is pulled down (-1 none) and its
  // highlighted item (from 1).
  int openMenu() const { return opened; }
  int highlightedItem() const { return highlight; }
  void open(int menuIndex);  // pulls the menu down, first item highlighted
  void close();

  // For the kit.
  void addMenu(UiMenu* menu);
  void removeMenu(UiMenu* menu);
  void detachFromWindow() { owner = nullptr; }
  bool handleKey(KeyCode key);  // while a menu is open; true when used
  bool handleMouse(const MouseEvent& event);  // screen cells; true when used
  bool handleShortcut(KeyCode key);  // an item's shortcut key or Alt+title letter
  void draw(CellGrid& grid, int originColumn, int originRow) const;  // the bar row
  void drawPullDown(CellGrid& grid) const;  // the open menu, on top of everything
  // The help text of the highlighted item, while a menu is open.
  const char* highlightedHelp() const;
  int titleColumn(int menuIndex) const;  // screen column (from 0)

 private:
  void moveHighlight(int step);
  void chooseHighlighted();
  UiWindow* owner;
  std::vector<UiMenu*> members;
  int opened = -1;
  int highlight = 0;
};

// A pull-down menu built from a constant table.
class UiMenu {
 public:
  UiMenu(UiMenuBar& bar, const char* title, const MenuItemSpec* items);
  ~UiMenu();
  UiMenu(const UiMenu&) = delete;
  UiMenu& operator=(const UiMenu&) = delete;
  void setItemHandler(UiItemHandler handler) { onItem = std::move(handler); }
  // Item numbers from 1, separators counted; a separator's number (or one
  // outside the menu) is ignored.
  void setItemFlags(int item, int flags);
  void clearItemFlags(int item, int flags);
  int itemFlags(int item) const;
  int itemCount() const { return int(items.size()); }
  bool isSeparator(int item) const;
  const std::string& itemText(int item) const;
  const std::string& title() const { return caption; }
  // As if the user chose the item: nothing for a disabled item or a
  // separator; otherwise flips a toggling check mark, then runs the handler.
  void chooseItem(int item);

  // For the kit.
  struct Item {
    std::string text;
    int flags;
    KeyCode key;
    std::string help;
    bool separator;
  };
  const std::vector<Item>& allItems() const { return items; }
  char hotKey() const;
  void detachFromBar() { bar = nullptr; }

 private:
  UiMenuBar* bar;
  std::string caption;
  std::vector<Item> items;
  UiItemHandler onItem;
};

inline void setItemFlags(UiMenu& menu, int item, int flags) { menu.setItemFlags(item, flags); }
inline void clearItemFlags(UiMenu& menu, int item, int flags) { menu.clearItemFlags(item, flags); }

// A link in a text view line: the characters first..last of the line as
// stored (before tabs are expanded), leading to target.
struct UiTextLink {
  int first = 0;
  int last = 0;
  int target = 0;
};

// A text view for the help window: a title line, the text with a cursor,
// links drawn in their own colour (the one under the cursor, the selected
// link, in another), a vertical and a horizontal scroll bar. Lines are
// bytes of the PC character set, one per column; a tab goes to the next
// multiple of 8 columns and at most 132 columns of a line are shown. The
// arrows move the cursor, Page Up and Page Down by a page, Home and End to
// the first and the last line; the view scrolls to keep the cursor in
// sight. A click on a link runs the link handler with its target.
class UiTextView : public UiControl {
 public:
  static constexpr int MaxColumns = 132;
  UiTextView(UiWindow& window, int column, int row, int width, int height, bool logged = false);
  void setViewTitle(const std::string& title) { viewTitle = title; }
  const std::string& title() const { return viewTitle; }
  // Empties the text; scroll, cursor and selection go back to the start.
  void clear();
  void addLine(const std::string& line, const std::vector<UiTextLink>& links = {});
  int lineCount() const { return int(body.size()); }
  // The line as shown: tabs expanded, cut at MaxColumns.
  std::u32string shownLine(int row) const;
  int scrollRow() const { return topLine; }
  int scrollColumn() const { return leftColumn; }
  void scrollTo(int row, int column);
  // Cursor in shown columns; moving it keeps it in sight.
  int cursorRow() const { return cursorLine; }
  int cursorColumn() const { return cursorCol; }
  void setCursor(int row, int column);
  // The link under the cursor, or null.
  const UiTextLink* selectedLink() const;
  // Moves the cursor to the first character of the next link (step 1) or
  // the previous one (step -1), wrapping around the text; false when the
  // text has no link.
  bool selectLink(int step);
  void setLinkHandler(std::function<void(int target)> handler) { onLink = std::move(handler); }

  void draw(CellGrid& grid, int originColumn, int originRow, bool focused) const override;
  bool takesFocus() const override { return true; }
  bool handleKey(KeyCode key) override;
  bool handleMouse(const MouseEvent& event, int column, int row) override;

 private:
  struct Line {
    std::u32string shown;
    std::vector<UiTextLink> links;  // in shown columns, left to right
  };
  int textRows() const { return height() - 2; }
  int textColumns() const { return width() - 1; }
  // The cells of the widest line shown: the text scrolls sideways, and the
  // bottom scroll bar shows, only when it is wider than the view.
  int widestLine() const;
  bool scrollsSideways() const { return widestLine() > textColumns(); }
  const UiTextLink* linkAt(int row, int column) const;
  std::string viewTitle = " ";
  std::vector<Line> body;
  int topLine = 0, leftColumn = 0;
  int cursorLine = 0, cursorCol = 0;
  std::function<void(int)> onLink;
};

// The help window: a row of five buttons ("~Contents", "~Index", "~Back",
// "~Previous", "~Next", all disabled at first) over a text view. What a
// help file holds and how the buttons move through it is the program's: it
// builds on this window and overrides setHelpFile and buttonPressed; this
// setHelpFile only records the name. Width below 40 is raised to 40,
// height below 10 to 10. Esc and the close box close it; after a button
// press the keyboard focus goes back to the text view.
class UiHelpWindow : public UiWindow {
 public:
  UiHelpWindow(int colour, int column, int row, int width, int height, const char* title);
  ~UiHelpWindow() override;
  // Returns whether the file could be read.
  virtual bool setHelpFile(const std::string& name);
  const std::string& helpFileName() const { return fileName; }

  enum Button { Contents, Index, Back, Previous, Next };
  UiPushButton& button(Button which) { return *buttons[which]; }
  UiTextView& view() { return *textView; }
  bool handleKey(KeyCode key) override;

 protected:
  // A button of the row was pressed.
  virtual void buttonPressed(Button) {}

 private:
  std::string fileName;
  std::unique_ptr<UiPushButton> buttons[5];
  std::unique_ptr<UiTextView> textView;
};

inline bool setHelpFile(UiHelpWindow& window, const std::string& name) {
  return window.setHelpFile(name);
}

// ---------------------------------------------------------------------------
// The display the kit uses; not owned. Choose one before initialise.
void UseUiBackend(UiBackend& backend);
UiBackend* CurrentUiBackend();

// The application object; one per program, built before the windows.
class UiApplication {
 public:
  explicit UiApplication(int language = 0);
  ~UiApplication();
  UiApplication(const UiApplication&) = delete;
  UiApplication& operator=(const UiApplication&) = delete;

  // Takes the display through the chosen backend and clears it to the
  // desktop (blanks on dark grey). A display that cannot start is a fatal
  // error. Calling it again while the display is taken does nothing.
  void initialise();
  bool initialised() const;
  // Dispatches events until quitEventLoop; the outermost loop then closes
  // all windows and leaves a cleared 80x25 screen, the display given back.
  void runEventLoop();
  // The same as the free functions below.
  void quitEventLoop();
  void refreshScreen();
  int language() const { return lang; }

 private:
  int lang;
};

// The application in use (the last one built), or null.
UiApplication* CurrentUiApplication();

// Ends the innermost event loop (a modal loop included).
void quitEventLoop();
// Composes the screen and shows it now.
void refreshScreen();
// Dispatches every event queued now, then returns (tests and progress
// loops); nested loops opened by handlers run as usual. True when a
// handler called quitEventLoop meanwhile.
bool processPendingEvents();

// A modal, centred box; returns the code of the chosen button. colour is
// the look (ErrorBox, InfoBox, any colour); sound is ignored.
int messageBox(const std::string& title, const std::string& text, int colour, int buttonSet,
               int sound = NoSound);
// A modal file dialog. Empty okText/cancelText use the kit's words.
// Returns the chosen full path, "" when cancelled; the string is the kit's
// and is overwritten by the next call. The name line starts with the mask,
// selected, so that typing replaces it. An entry chosen from the list is
// returned exactly as listed. A typed name is taken relative to the
// directory shown ("~/" is the home folder) and gets the mask's extension
// when it has none and the mask names one fixed extension ("*.bmp"); a
// typed directory is entered, a typed pattern ("*.txt") becomes the mask of
// the listing (the extension added stays the one of the mask asked for),
// and a name in a folder that does not exist is refused inside the dialog.
// A typedPath (a full path) opens the dialog in its folder with its name
// on the name line, selected as the mask is: the dialog asked again after
// that name failed. A confirmCancel is asked when the user cancels (Cancel
// or Esc): false keeps the dialog open as it was, name line and folder.
const std::string& fileDialog(const std::string& title, const std::string& mask,
                              const std::string& okText = "", const std::string& cancelText = "",
                              const std::string& typedPath = "",
                              const std::function<bool()>& confirmCancel = {});
// Where the next file dialog starts (it then remembers the folder of the
// file chosen or typed, or where it was left when cancelled).
void setFileDialogDirectory(const std::string& directory);

// 1 busy, 0 normal; kept until changed.
void setBusyPointer(int busy);
int busyPointer();
// Gives the screen up (cleared 80x25) and takes it back (chosen text mode
// and font, every window redrawn).
void suspendDisplay();
void resumeDisplay();
bool displayActive();
// 1..6: 80x25, 80x25, 80x28, 80x28, 80x50, 80x50 (rows as the backend
// allows). Windows keep their cell positions.
void setTextMode(int mode);
int textMode();
// While a text mode taller than the terminal hides the screen behind the
// "too small" notice, keys are dropped, except these: a way back to a mode
// that fits in a terminal that cannot grow. The notice adds the hint line.
void setNoticeWayOut(std::vector<KeyCode> keys, const std::string& hint);
// 0 standard font, 1 graphical font; passed to the backend.
void setFontMode(int mode);
int fontMode();
// 0 the kit colours the cell under the mouse (yellow, red while busy; its
// character stays readable), 1 that cell inverted, 2 the terminal's own
// pointer.
void setPointerMode(int mode);
int pointerMode();
// True when the file can be opened for reading.
// True when an entry of that name exists that is not a folder (a file the
// user cannot read counts; nothing is opened).
bool fileExists(const std::string& name);

// Restores the display, prints the message and exits with code 1.
[[noreturn]] void uiFatalError(const std::string& message);

// The windows open now, bottom first; the last one is active.
const std::vector<UiWindow*>& openWindows();
// The screen as last composed.
const CellGrid& uiScreen();
