// The framed list with its scroll bar.
#include <algorithm>
#include <cctype>

#include "ui/kit_internal.h"

namespace {
// Lower case for ASCII letters: entries compare and match without case.
char32_t Folded(char32_t c) { return c < 0x80 ? char32_t(std::tolower(int(c))) : c; }
}  // namespace

UiListBox::UiListBox(UiWindow& window, int column, int row, int width, int height, const char* title,
                     bool logged)
    : UiControl(window, "ListBox", column, row, width, height, title ? title : "", logged) {}

UiListBox::~UiListBox() = default;

void UiListBox::setItems(std::vector<UiListItem> list, int highlighted) {
  entries = std::move(list);
  selected = entries.empty() ? 0 : std::clamp(highlighted, 0, int(entries.size()) - 1);
  top = 0;
  if (selected >= rows()) top = selected - rows() + 1;
  movedHere = false;
  typed.clear();
}

void UiListBox::setItemText(int index, const std::string& text) {
  if (index >= 0 && index < int(entries.size())) entries[index].text = text;
}

void UiListBox::setArea(int column, int row, int width, int height) {
  place(column, row);
  resize(width, height);
  scrollTo(top);
  if (selected >= top + rows()) top = selected - rows() + 1;
}

void UiListBox::scrollTo(int row) { top = std::clamp(row, 0, std::max(0, int(entries.size()) - rows())); }

void UiListBox::highlight(int index) {
  if (entries.empty()) return;
  selected = std::clamp(index, 0, int(entries.size()) - 1);
  movedHere = true;
  if (selected < top) top = selected;
  if (selected >= top + rows()) top = selected - rows() + 1;
  if (onMove) {
    auto handler = onMove;
    handler(selected);
  }
}

void UiListBox::choose() {
  if (entries.empty() || !onChoose) return;
  auto handler = onChoose;
  handler(selected);
}

// The first entry whose text starts with the prefix, -1 for none.
int UiListBox::findPrefix(const std::u32string& prefix) const {
  for (int i = 0; i < int(entries.size()); ++i) {
    std::u32string name = DecodeText(entries[i].text);
    if (name.size() < prefix.size()) continue;
    bool same = true;
    for (std::size_t k = 0; same && k < prefix.size(); ++k) same = Folded(name[k]) == Folded(prefix[k]);
    if (same) return i;
  }
  return -1;
}

void UiListBox::typeAhead(char32_t c) {
  int found = findPrefix(typed + c);
  if (found < 0) {
    typed.clear();
    found = findPrefix(std::u32string(1, c));
  }
  if (found < 0) return;
  typed += c;
  highlight(found);
}

char UiListBox::hotKey() const { return HotKeyOf(text()); }

void UiListBox::pressHotKey() {
  if (UiWindow* w = window()) w->setFocus(this);
}

bool UiListBox::handleCharacter(char32_t c) {
  typeAhead(c);
  return true;
}

bool UiListBox::handleKey(KeyCode key) {
  if (key >= 0x20 && key < 0x7F) {
    typeAhead(char32_t(key));
    return true;
  }
  typed.clear();
  int page = rows() - 1;
  switch (key) {
    case Key::Up: highlight(selected - 1); return true;
    case Key::Down: highlight(selected + 1); return true;
    case Key::PageUp: highlight(selected - page); return true;
    case Key::PageDown: highlight(selected + page); return true;
    case Key::Home: highlight(0); return true;
    case Key::End: highlight(int(entries.size()) - 1); return true;
    case Key::Enter:
      choose();
      return !entries.empty() && onChoose;
  }
  return false;
}

bool UiListBox::handleMouse(const MouseEvent& event, int column, int row) {
  typed.clear();
  if (event.action == MouseEvent::WheelUp || event.action == MouseEvent::WheelDown) {
    scrollTo(top + (event.action == MouseEvent::WheelUp ? -3 : 3));
    return true;
  }
  if (event.action != MouseEvent::Press) return false;
  bool onRows = row >= 1 && row <= rows();
  if (column == width() - 1 && onRows && scrolls()) {
    // The scroll bar: its arrows step, the track pages.
    if (row == 1) scrollTo(top - 1);
    else if (row == rows()) scrollTo(top + 1);
    else scrollTo(row - 1 < thumbRow() ? top - rows() : top + rows());
    return true;
  }
  // The frame chooses nothing.
  if (!onRows || column < 1 || column > width() - 2) return true;
  int index = top + row - 1;
  if (index >= int(entries.size())) return true;
  // A first press only highlights; a press on the highlighted entry of a
  // list that had the focus already (so also a double click) chooses it.
  // The second press of a double click that gave the list new entries (a
  // folder opened) lands on a highlight the user has not put there: it only
  // highlights, so a double click on "../" goes up once.
  if (index == selected && Kit().pressOnFocusedControl && movedHere) {
    choose();
  } else {
    highlight(index);
  }
  return true;
}

// The thumb's row within the bar's track (from 1 below the up arrow).
int UiListBox::thumbRow() const {
  int track = rows() - 2, last = std::max(1, int(entries.size()) - rows());
  return 1 + (track > 1 ? (track - 1) * top / last : 0);
}

void UiListBox::draw(CellGrid& grid, int x, int y, bool focused) const {
  Paint paint = WindowPaint(window() ? window()->colour() : 7);
  FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
  DrawFrame(grid, x, y, width(), height(), paint, FrameStyle::Single);
  HotLabel title = ParseHotLabel(" " + text() + " ");
  title.chars = FitText(title.chars, width() - 4);
  PutHotLabel(grid, x + 2, y, title, paint, Look::Hot, width() - 4);
  for (int r = 0; r < rows() && top + r < int(entries.size()); ++r) {
    const UiListItem& entry = entries[top + r];
    bool highlighted = top + r == selected;
    Paint line = highlighted && focused ? Look::ListSelected
                 : highlighted          ? Paint{Colour::Black, Colour::Cyan}
                                        : paint;
    if (entry.accent && !highlighted) line.fg = Colour::Blue;
    FillRect(grid, x + 1, y + 1 + r, width() - 2, 1, Cell{U' ', line.fg, line.bg});
    PutText(grid, x + 2, y + 1 + r, FitText(DecodeText(entry.text), width() - 4), line);
  }
  if (!scrolls()) return;
  int bar = x + width() - 1;
  for (int r = 2; r < rows(); ++r) grid.put(bar, y + r, Cell{KitGlyph::Shade, paint.fg, paint.bg});
  grid.put(bar, y + 1, Cell{KitGlyph::ArrowUp, paint.fg, paint.bg});
  grid.put(bar, y + rows(), Cell{KitGlyph::ArrowDown, paint.fg, paint.bg});
  if (rows() > 2) grid.put(bar, y + 1 + thumbRow(), Cell{KitGlyph::Block, paint.fg, paint.bg});
}
