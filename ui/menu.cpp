// The menu bar and its pull-down menus.
#include <algorithm>

#include "ui/kit_internal.h"

static bool IsSeparatorText(const char* text) { return text[0] == '\xC4' && text[1] == 0; }

UiMenu::UiMenu(UiMenuBar& menuBar, const char* title, const MenuItemSpec* table)
    : bar(&menuBar), caption(title ? title : "") {
  for (const MenuItemSpec* row = table; row && row->text && row->text[0]; ++row) {
    bool separator = IsSeparatorText(row->text);
    items.push_back(Item{separator ? "" : row->text, separator ? 0 : row->flags,
                         separator ? KeyCode(0) : row->key,
                         separator || !row->help ? "" : row->help, separator});
  }
  menuBar.addMenu(this);
  LogLife("built", "Menu", caption);
}

UiMenu::~UiMenu() {
  LogLife("destroyed", "Menu", caption);
  if (bar) bar->removeMenu(this);
}

bool UiMenu::isSeparator(int item) const {
  return item >= 1 && item <= itemCount() && items[item - 1].separator;
}

void UiMenu::setItemFlags(int item, int flags) {
  if (item < 1 || item > itemCount() || items[item - 1].separator) return;
  items[item - 1].flags |= flags;
}

void UiMenu::clearItemFlags(int item, int flags) {
  if (item < 1 || item > itemCount() || items[item - 1].separator) return;
  items[item - 1].flags &= ~flags;
}

int UiMenu::itemFlags(int item) const {
  return item >= 1 && item <= itemCount() ? items[item - 1].flags : 0;
}

const std::string& UiMenu::itemText(int item) const {
  static const std::string none;
  return item >= 1 && item <= itemCount() ? items[item - 1].text : none;
}

void UiMenu::chooseItem(int item) {
  if (item < 1 || item > itemCount()) return;
  Item& chosen = items[item - 1];
  if (chosen.separator || (chosen.flags & ItemDisabled)) return;
  if (chosen.flags & ItemToggles) chosen.flags ^= ItemChecked;
  if (onItem) {
    UiItemHandler handler = onItem;
    handler(item);
  }
}

char UiMenu::hotKey() const { return HotKeyOf(caption); }

// ------------------------------------------------------------------- bar
UiMenuBar::UiMenuBar(UiWindow& window) : owner(&window) {
  window.attachMenuBar(this);
  LogLife("built", "MenuBar", "");
}

UiMenuBar::~UiMenuBar() {
  LogLife("destroyed", "MenuBar", "");
  for (UiMenu* menu : members) menu->detachFromBar();
  if (owner) owner->attachMenuBar(nullptr);
}

void UiMenuBar::addMenu(UiMenu* menu) { members.push_back(menu); }

void UiMenuBar::removeMenu(UiMenu* menu) {
  close();
  members.erase(std::remove(members.begin(), members.end(), menu), members.end());
}

void UiMenuBar::open(int menuIndex) {
  if (menuIndex < 0 || menuIndex >= int(members.size())) return;
  opened = menuIndex;
  highlight = 0;
  moveHighlight(1);
}

void UiMenuBar::close() {
  opened = -1;
  highlight = 0;
}

void UiMenuBar::moveHighlight(int step) {
  if (opened < 0) return;
  const auto& items = members[opened]->allItems();
  int count = int(items.size());
  int at = highlight;
  for (int k = 0; k < count; ++k) {
    at += step;
    if (at < 1) at = count;
    if (at > count) at = 1;
    if (!items[at - 1].separator) {
      highlight = at;
      return;
    }
  }
  highlight = 0;
}

void UiMenuBar::chooseHighlighted() {
  if (opened < 0 || highlight == 0) return;
  UiMenu* menu = members[opened];
  int item = highlight;
  if (menu->itemFlags(item) & ItemDisabled) return;
  // The menu closes first so that the handler works on a clean screen.
  close();
  menu->chooseItem(item);
}

const char* UiMenuBar::highlightedHelp() const {
  if (opened < 0 || highlight == 0) return nullptr;
  return members[opened]->allItems()[highlight - 1].help.c_str();
}

int UiMenuBar::titleColumn(int menuIndex) const {
  int column = owner ? owner->column() - 1 + 2 : 2;
  for (int i = 0; i < menuIndex && i < int(members.size()); ++i)
    column += int(ParseHotLabel(members[i]->title()).chars.size()) + 2;
  return column;
}

bool UiMenuBar::handleShortcut(KeyCode key) {
  if (char letter = Key::AltLetter(key)) {
    for (int i = 0; i < int(members.size()); ++i)
      if (members[i]->hotKey() == letter) {
        open(i);
        return true;
      }
  }
  for (UiMenu* menu : members) {
    const auto& items = menu->allItems();
    for (int i = 0; i < int(items.size()); ++i)
      if (!items[i].separator && items[i].key == key) {
        menu->chooseItem(i + 1);  // does nothing when disabled
        return true;
      }
  }
  return false;
}

bool UiMenuBar::handleKey(KeyCode key) {
  if (opened < 0) return false;
  int count = int(members.size());
  switch (key) {
    case Key::Esc:
    case Key::F10: close(); return true;
    case Key::Left: open((opened + count - 1) % count); return true;
    case Key::Right: open((opened + 1) % count); return true;
    case Key::Up: moveHighlight(-1); return true;
    case Key::Down: moveHighlight(1); return true;
    case Key::Home: highlight = 0; moveHighlight(1); return true;
    case Key::End: highlight = 0; moveHighlight(-1); return true;
    case Key::Enter: chooseHighlighted(); return true;
  }
  if (char letter = Key::AltLetter(key)) {
    for (int i = 0; i < count; ++i)
      if (members[i]->hotKey() == letter) {
        open(i);
        return true;
      }
  }
  if (char letter = HotKeyForKey(key, true)) {
    const auto& items = members[opened]->allItems();
    for (int i = 0; i < int(items.size()); ++i)
      if (!items[i].separator && HotKeyOf(items[i].text) == letter) {
        highlight = i + 1;
        if (!(items[i].flags & ItemDisabled)) chooseHighlighted();
        return true;
      }
  }
  return true;  // the open menu keeps every other key from the window
}

// Geometry of the open pull-down, in screen cells.
struct PullDownBox {
  int column, row, width, height, textWidth, keyWidth;
};

static PullDownBox PullDownGeometry(const UiMenuBar& bar, int menuIndex) {
  const UiMenu& menu = *bar.menus()[menuIndex];
  int textWidth = 0, keyWidth = 0;
  for (const UiMenu::Item& item : menu.allItems()) {
    textWidth = std::max(textWidth, int(ParseHotLabel(item.text).chars.size()));
    keyWidth = std::max(keyWidth, int(keyName(item.key).size()));
  }
  int width = 2 + 3 + textWidth + (keyWidth ? 2 + keyWidth : 0) + 1;
  int column = bar.titleColumn(menuIndex) - 1;
  int screenWidth = Kit().screen.width();
  if (column + width + 2 > screenWidth) column = std::max(0, screenWidth - width - 2);
  int row = bar.window() ? bar.window()->row() - 1 + 2 : 2;
  return {column, row, width, int(menu.allItems().size()) + 2, textWidth, keyWidth};
}

bool UiMenuBar::handleMouse(const MouseEvent& event) {
  if (!owner) return false;
  int barRow = owner->row() - 1 + 1;
  int left = owner->column() - 1 + 1, right = owner->column() - 1 + owner->width() - 2;
  if (opened >= 0) {
    PullDownBox box = PullDownGeometry(*this, opened);
    bool inside = event.column > box.column && event.column < box.column + box.width - 1 &&
                  event.row > box.row && event.row < box.row + box.height - 1;
    if (inside) {
      int item = event.row - box.row;
      if (!members[opened]->isSeparator(item)) {
        highlight = item;
        if (event.action == MouseEvent::Press || event.action == MouseEvent::Release) {
          if (!(members[opened]->itemFlags(item) & ItemDisabled)) chooseHighlighted();
        }
      }
      return true;
    }
    if (event.action == MouseEvent::Move || event.action == MouseEvent::Drag ||
        event.action == MouseEvent::Release)
      return true;
  }
  if (event.action != MouseEvent::Press) return opened >= 0;
  if (event.row == barRow && event.column >= left && event.column <= right) {
    for (int i = 0; i < int(members.size()); ++i) {
      int start = titleColumn(i) - 1;
      int end = start + int(ParseHotLabel(members[i]->title()).chars.size()) + 1;
      if (event.column >= start && event.column <= end) {
        if (opened == i)
          close();
        else
          open(i);
        return true;
      }
    }
  }
  if (opened >= 0) {
    close();  // a click elsewhere only closes the menu
    return true;
  }
  return false;
}

void UiMenuBar::draw(CellGrid& grid, int x, int y) const {
  if (!owner) return;
  FillRect(grid, x + 1, y + 1, owner->width() - 2, 1, Cell{U' ', Look::Menu.fg, Look::Menu.bg});
  for (int i = 0; i < int(members.size()); ++i) {
    HotLabel label = ParseHotLabel(members[i]->title());
    int start = titleColumn(i) - 1;
    Paint paint = i == opened ? Look::MenuSelected : Look::Menu;
    if (start + int(label.chars.size()) + 2 > x + owner->width() - 1) break;
    FillRect(grid, start, y + 1, int(label.chars.size()) + 2, 1, Cell{U' ', paint.fg, paint.bg});
    PutHotLabel(grid, start + 1, y + 1, label, paint, Look::MenuHot);
  }
}

void UiMenuBar::drawPullDown(CellGrid& grid) const {
  if (opened < 0) return;
  PullDownBox box = PullDownGeometry(*this, opened);
  DrawShadow(grid, box.column, box.row, box.width, box.height);
  FillRect(grid, box.column, box.row, box.width, box.height, Cell{U' ', Look::Menu.fg, Look::Menu.bg});
  DrawFrame(grid, box.column, box.row, box.width, box.height, Look::Menu, FrameStyle::Single);
  const auto& items = members[opened]->allItems();
  for (int i = 0; i < int(items.size()); ++i) {
    int y = box.row + 1 + i;
    const UiMenu::Item& item = items[i];
    if (item.separator) {
      grid.put(box.column, y, Cell{KitGlyph::TeeLeft, Look::Menu.fg, Look::Menu.bg});
      for (int c = 1; c < box.width - 1; ++c)
        grid.put(box.column + c, y, Cell{KitGlyph::Horizontal, Look::Menu.fg, Look::Menu.bg});
      grid.put(box.column + box.width - 1, y, Cell{KitGlyph::TeeRight, Look::Menu.fg, Look::Menu.bg});
      continue;
    }
    Paint paint = i + 1 == highlight ? Look::MenuSelected : Look::Menu;
    bool disabled = item.flags & ItemDisabled;
    if (disabled) paint.fg = Look::Disabled;
    FillRect(grid, box.column + 1, y, box.width - 2, 1, Cell{U' ', paint.fg, paint.bg});
    if (item.flags & ItemChecked) grid.put(box.column + 2, y, Cell{KitGlyph::Check, paint.fg, paint.bg});
    PutHotLabel(grid, box.column + 4, y, ParseHotLabel(item.text), paint,
                disabled ? paint.fg : Look::MenuHot);
    std::string name = keyName(item.key);
    PutText(grid, box.column + box.width - 2 - int(name.size()), y, name, paint);
  }
}
