// The one-line text field.
#include "ui/kit_internal.h"

// Edits one line of text held as decoded characters, with the cursor as an index into them and a
// selection that covers the whole text or nothing. Typing and deleting end in changedByUser(),
// which marks the field and calls the handler; setValue() does neither and clears the mark. The
// scroll position is not stored: drawing and mouse handling both work it out from the cursor, so
// they agree on the first character shown.
UiInputLine::UiInputLine(UiWindow& window, int column, int row, int width, bool logged)
    : UiControl(window, "InputLine", column, row, width, 1, "", logged) {}

UiInputLine::~UiInputLine() = default;

std::string UiInputLine::value() const { return EncodeText(chars); }

void UiInputLine::setValue(const std::string& text, bool selectAll) {
  chars = DecodeText(text);
  cursor = chars.size();
  selected = selectAll && !chars.empty();
  changed = false;
}

void UiInputLine::changedByUser() {
  changed = true;
  if (onChange) {
    // Called through a copy, so the handler may replace or clear onChange while it runs.
    UiHandler handler = onChange;
    handler();
  }
}

// The first character shown: the line scrolls to keep the cursor in view.
std::size_t UiInputLine::firstShown() const {
  // One cell stays free for the cursor after the text: in a width of 10, with 12 single-cell
  // characters and the cursor at the end, 9 fit and the first shown is 3.
  std::size_t first = 0;
  while (first < cursor && TextWidth(chars.substr(first, cursor - first)) > width() - 1) ++first;
  return first;
}

// The selected text goes as a whole, by a key typed or deleted.
void UiInputLine::clearSelected() {
  chars.clear();
  cursor = 0;
  selected = false;
}

void UiInputLine::insert(char32_t c) {
  if (selected) clearSelected();
  chars.insert(cursor++, 1, c);
  changedByUser();
}

bool UiInputLine::handleCharacter(char32_t c) {
  insert(c);
  return true;
}

bool UiInputLine::handleKey(KeyCode key) {
  if (key >= 0x20 && key < 0x7F) {
    insert(char32_t(key));
    return true;
  }
  bool wasSelected = selected;
  switch (key) {
    case Key::Backspace:
    case Key::Delete:
      if (wasSelected) {
        clearSelected();
      } else if (key == Key::Backspace && cursor > 0) {
        chars.erase(--cursor, 1);
      } else if (key == Key::Delete && cursor < chars.size()) {
        chars.erase(cursor, 1);
      }
      changedByUser();
      return true;
    // With a selection, Left only drops it and the cursor stays put.
    case Key::Left: selected = false; if (cursor > 0 && !wasSelected) --cursor; return true;
    case Key::Right: selected = false; if (cursor < chars.size()) ++cursor; return true;
    case Key::Home: selected = false; cursor = 0; return true;
    case Key::End: selected = false; cursor = chars.size(); return true;
  }
  return false;
}

bool UiInputLine::handleMouse(const MouseEvent& event, int column, int) {
  if (event.action != MouseEvent::Press) return false;
  selected = false;
  // The character under the pointer, counting cells from the first shown.
  std::size_t at = firstShown();
  int cells = 0;
  while (at < chars.size() && cells + CellWidth(chars[at]) <= column) cells += CellWidth(chars[at++]);
  // Set last, because firstShown() depends on the old cursor. A click past the text gives the end,
  // and one on the second cell of a wide character gives the place before it.
  cursor = at;
  return true;
}

void UiInputLine::draw(CellGrid& grid, int x, int y, bool focused) const {
  std::size_t first = firstShown();
  Paint paint = enabled() ? Look::Input : Paint{Look::Disabled, Look::Input.bg};
  FillRect(grid, x, y, width(), 1, Cell{U' ', paint.fg, paint.bg});
  PutText(grid, x, y, chars.substr(first), selected ? Look::InputSelected : paint, width() - 1);
  if (focused) WantCursor(x + TextWidth(chars.substr(first, cursor - first)), y);
}
