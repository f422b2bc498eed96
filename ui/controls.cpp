// Push buttons, static texts, group boxes with radio buttons and the
// progress bar.
#include <algorithm>

#include "ui/kit_internal.h"

// ---------------------------------------------------------------- buttons
UiPushButton::UiPushButton(UiWindow& window, int column, int row, int width, const char* text,
                           int flags)
    : UiPushButton(window, column, row, width, text, flags, true) {}

// A null caption becomes an empty string and the width is at least 1, so draw has at least one
// face cell to fill.
UiPushButton::UiPushButton(UiWindow& window, int column, int row, int width, const char* text,
                           int flags, bool logged)
    // The shadow takes one more column and one more row.
    : UiControl(window, "PushButton", column, row, std::max(width, 1), 1, text ? text : "", logged),
      flags(flags) {}

UiPushButton::~UiPushButton() = default;

void UiPushButton::press() {
  if (!enabled() || !onPress) return;
  // A copy is called, so the running function object survives even when the handler replaces
  // onPress or destroys the button.
  UiHandler handler = onPress;
  handler();
}

char UiPushButton::hotKey() const { return HotKeyOf(text()); }

// Space and Enter count as handled even on a disabled button: press then returns without calling
// anything.
bool UiPushButton::handleKey(KeyCode key) {
  if (key == ' ' || key == Key::Enter) {
    press();
    return true;
  }
  return false;
}

bool UiPushButton::handleMouse(const MouseEvent& event, int, int) {
  if (event.action != MouseEvent::Press) return false;
  press();
  return true;
}

void UiPushButton::draw(CellGrid& grid, int x, int y, bool focused) const {
  UiWindow* w = window();
  Paint back = WindowPaint(w ? w->colour() : 7);
  Paint face = focused ? Look::ButtonFocused : Look::Button;
  // Disabled wins over focused for the text colour, and the hot letter below takes the same
  // colour, so it no longer stands out.
  if (!enabled()) face.fg = Look::Disabled;
  int wide = width();
  FillRect(grid, x, y, wide, 1, Cell{U' ', face.fg, face.bg});
  HotLabel label = ParseHotLabel(text());
  // A focused button gives up its two end cells to the arrows. With width 12 and the label "OK",
  // room is 10, shown is 2 and the text starts at x + 5. At width 1 room would be -1, hence the
  // clamp to 0 below.
  int room = focused ? wide - 2 : wide;
  int shown = std::min(int(label.chars.size()), std::max(room, 0));
  int at = x + (wide - shown) / 2;
  PutHotLabel(grid, at, y, label, face, enabled() ? Look::Hot : face.fg, shown);
  if (focused && wide >= 3) {
    grid.put(x, y, Cell{KitGlyph::ArrowRight, face.fg, face.bg});
    grid.put(x + wide - 1, y, Cell{KitGlyph::ArrowLeft, face.fg, face.bg});
  }
  // The shadow is half a cell thick: a lower half block right of the face, then upper half blocks
  // one row down, shifted one column right. The other half of each cell keeps the window's
  // background. The drawing therefore covers width + 1 columns and two rows.
  grid.put(x + wide, y, Cell{KitGlyph::LowerHalf, Colour::Black, back.bg});
  for (int c = x + 1; c <= x + wide; ++c) grid.put(c, y + 1, Cell{KitGlyph::UpperHalf, Colour::Black, back.bg});
}

// ----------------------------------------------------------- static text
static std::pair<int, int> MarkupSize(const std::string& text) {
  // Only the cells are counted, so the paint does not matter, and colour tags and "~" marks add
  // nothing. "[cE]Hi" followed by a line break and "you" measures 3 by 2; an empty text still has
  // one row.
  auto lines = ParseMarkup(text, Paint{0, 0});
  int widest = 0;
  for (const auto& line : lines) widest = std::max(widest, int(line.size()));
  return {widest, int(lines.size())};
}

UiStaticText::UiStaticText(UiWindow& window, int column, int row, const char* text)
    : UiControl(window, "StaticText", column, row, 0, 0, text ? text : "") {
  // The base class is built with size 0 by 0 because the size comes from the text it stores, which
  // can be measured only now.
  auto [wide, high] = MarkupSize(this->text());
  resize(wide, high);
}

UiStaticText::~UiStaticText() = default;

void UiStaticText::draw(CellGrid& grid, int x, int y, bool) const {
  UiWindow* w = window();
  Paint paint = WindowPaint(w ? w->colour() : 7);
  FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
  auto lines = ParseMarkup(text(), paint);
  // Both the control's area and the parsed lines bound the loops, so a short line is never read
  // past its end and a long one is cut.
  for (int r = 0; r < height() && r < int(lines.size()); ++r)
    for (int c = 0; c < width() && c < int(lines[r].size()); ++c) grid.put(x + c, y + r, lines[r][c]);
}

// ------------------------------------------------------------ notice text
UiNoticeText::UiNoticeText(UiWindow& window, int column, int row, int columns, int rows)
    : UiControl(window, "NoticeText", column, row, columns, rows, "", false) {}

UiNoticeText::~UiNoticeText() = default;

void UiNoticeText::show(const std::string& line) { setCaption(line); }

void UiNoticeText::draw(CellGrid& grid, int x, int y, bool) const {
  // An empty notice leaves its area unpainted, so whatever was drawn there before stays visible.
  if (text().empty()) return;
  UiWindow* w = window();
  Paint paint = WindowPaint(w ? w->colour() : 7);
  FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
  // Broken at the last space that fits each row, else where the row is full.
  std::u32string rest = DecodeText(text());
  for (int r = 0; r < height() && !rest.empty(); ++r) {
    std::size_t cut = rest.size();
    if (TextWidth(rest) > width()) {
      cut = 0;
      while (cut < rest.size() && TextWidth(rest.substr(0, cut + 1)) <= width()) ++cut;
      // The search includes position cut itself, the first character that did not fit. At width 5,
      // "hello world" gives cut 5, finds the space there and keeps the whole of "hello". A space
      // at position 0 is not used, as it would make an empty row.
      std::size_t space = rest.rfind(U' ', cut);
      if (space != std::u32string::npos && space > 0) cut = space;
    }
    PutText(grid, x, y + r, rest.substr(0, cut), paint, width());
    rest.erase(0, cut);
    // The space at the break is dropped, so the next row starts with the word.
    if (!rest.empty() && rest[0] == U' ') rest.erase(0, 1);
  }
}

// -------------------------------------------------------------- group box
UiGroupBox::UiGroupBox(UiWindow& window, int column, int row, int width, int height,
                       const char* title)
    : UiControl(window, "GroupBox", column, row, width, height, title ? title : "") {}

UiGroupBox::~UiGroupBox() {
  // The buttons hold a pointer to this box and test it before use; detaching them here lets them
  // outlive the box.
  for (UiRadioButton* radio : members) radio->detachFromGroup();
}

char UiGroupBox::hotKey() const { return HotKeyOf(text()); }

// Moves the focus only and selects nothing. At most one button of the group answers takesFocus
// with true, and with all of them disabled nothing happens.
void UiGroupBox::pressHotKey() {
  UiWindow* w = window();
  if (!w) return;
  for (UiRadioButton* radio : members)
    if (radio->takesFocus()) {
      w->setFocus(radio);
      return;
    }
}

UiRadioButton* UiGroupBox::selected() const {
  for (UiRadioButton* radio : members)
    if (radio->isSelected()) return radio;
  return nullptr;
}

// The order of adding matters: the arrow keys step through the buttons in it, and it decides which
// enabled one is the fallback focus stop.
void UiGroupBox::addRadio(UiRadioButton* radio) { members.push_back(radio); }

void UiGroupBox::removeRadio(UiRadioButton* radio) {
  members.erase(std::remove(members.begin(), members.end(), radio), members.end());
}

void UiGroupBox::draw(CellGrid& grid, int x, int y, bool) const {
  UiWindow* w = window();
  Paint paint = WindowPaint(w ? w->colour() : 7);
  // This blanks the interior too, so buttons inside the box must be drawn after it.
  FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
  DrawFrame(grid, x, y, width(), height(), paint, FrameStyle::Single);
  HotLabel title = ParseHotLabel(text());
  // The title is written over the top edge, between the two corners.
  PutHotLabel(grid, x + 1, y, title, paint, Look::Hot, width() - 2);
}

// ----------------------------------------------------------- radio button
UiRadioButton::UiRadioButton(UiGroupBox& group, int column, int row, int width, const char* text,
                             bool selected, bool enabled)
    // Placed in the group's window; the marker "(*) " comes before the text.
    : UiControl(*group.window(), "RadioButton", group.column() + column, group.row() + row,
                std::max(width, 4 + int(ParseHotLabel(text ? text : "").chars.size())), 1,
                text ? text : ""),
      box(&group) {
  group.addRadio(this);
  enableControl(enabled);
  // When several buttons are created as selected, the last one wins. The selection handler is not
  // called here.
  if (selected) {
    for (UiRadioButton* other : group.radios()) other->markSelected(false);
    chosen = true;
  }
}

UiRadioButton::~UiRadioButton() {
  if (box) box->removeRadio(this);
}

void UiRadioButton::selectRadio() {
  // Choosing the selected button again does not run the handler.
  if (chosen) return;
  if (box)
    for (UiRadioButton* other : box->radios()) other->markSelected(false);
  // Set after the loop, which clears this button as well. The handler then runs with the group
  // already in its new state.
  chosen = true;
  if (onSelect) {
    UiHandler handler = onSelect;
    handler();
  }
}

bool UiRadioButton::takesFocus() const {
  if (!enabled()) return false;
  if (!box) return true;
  // The group is one stop: its selected button, or its first enabled one
  // when the selected one is disabled.
  UiRadioButton* stop = nullptr;
  // With A selected but disabled and B and C enabled, B is the stop. Once C is selected, C is the
  // stop although B comes first.
  for (UiRadioButton* radio : box->radios())
    if (radio->enabled() && (radio->isSelected() || !stop)) {
      if (radio->isSelected()) return radio == this;
      stop = radio;
    }
  return stop == this;
}

char UiRadioButton::hotKey() const { return HotKeyOf(text()); }

void UiRadioButton::pressHotKey() {
  if (!enabled()) return;
  // Selecting comes first, so that this button is already the group's focus stop when the focus
  // moves to it.
  selectRadio();
  if (UiWindow* w = window()) w->setFocus(this);
}

bool UiRadioButton::handleKey(KeyCode key) {
  if (key == ' ') {
    selectRadio();
    return true;
  }
  int step = (key == Key::Up || key == Key::Left) ? -1 : (key == Key::Down || key == Key::Right) ? 1 : 0;
  if (step == 0 || !box) return false;
  const auto& radios = box->radios();
  int count = int(radios.size());
  int at = int(std::find(radios.begin(), radios.end(), this) - radios.begin());
  for (int k = 1; k < count; ++k) {
    // The double remainder keeps the index in range when stepping backwards: from button 0 of 3,
    // Up gives -1, then 2. Disabled buttons are passed over, and k stops before coming back to
    // this one.
    UiRadioButton* next = radios[((at + step * k) % count + count) % count];
    if (next->enabled()) {
      next->selectRadio();
      if (UiWindow* w = window()) w->setFocus(next);
      return true;
    }
  }
  // The arrow key is used up even when there is no other enabled button to go to.
  return true;
}

bool UiRadioButton::handleMouse(const MouseEvent& event, int, int) {
  if (event.action != MouseEvent::Press) return false;
  pressHotKey();
  return true;
}

void UiRadioButton::draw(CellGrid& grid, int x, int y, bool focused) const {
  UiWindow* w = window();
  Paint paint = WindowPaint(w ? w->colour() : 7);
  if (focused) paint = Paint{Colour::White, Colour::Blue};
  if (!enabled()) paint.fg = Look::Disabled;
  FillRect(grid, x, y, width(), 1, Cell{U' ', paint.fg, paint.bg});
  PutText(grid, x, y, chosen ? std::u32string{U'(', KitGlyph::Dot, U')'} : std::u32string(U"( )"), paint);
  // The marker takes three cells and a blank the fourth, which is why the constructor adds 4 to
  // the label's length.
  PutHotLabel(grid, x + 4, y, ParseHotLabel(text()), paint, enabled() ? Look::Hot : paint.fg,
              width() - 4);
}

// ----------------------------------------------------------- progress bar
UiProgressBar::UiProgressBar(UiWindow& window, int column, int row, int width, const char* caption,
                             int maximum)
    : UiControl(window, "ProgressBar", column, row, std::max(width, 6), 2, caption ? caption : ""),
      maximum(maximum > 0 ? maximum : 100) {}

UiProgressBar::~UiProgressBar() = default;

// The clamp, with the constructor's replacement of a maximum of zero or less by 100, keeps percent
// between 0 and 100.
void UiProgressBar::setProgress(int newValue) { value = std::clamp(newValue, 0, maximum); }

// Rounds down, so 2 of 3 gives 66 and 100 appears only when the maximum is reached.
int UiProgressBar::percent() const { return int(long(value) * 100 / maximum); }

void UiProgressBar::draw(CellGrid& grid, int x, int y, bool) const {
  UiWindow* w = window();
  Paint paint = WindowPaint(w ? w->colour() : 7);
  FillRect(grid, x, y, width(), 2, Cell{U' ', paint.fg, paint.bg});
  PutText(grid, x, y, text(), paint, width());
  // Five cells are kept for a blank and "100%"; the constructor's minimum width of 6 leaves at
  // least one for the bar. At width 25 the bar has 20 cells, and 50 percent fills 10.
  int barWidth = width() - 5;
  int filled = percent() * barWidth / 100;
  for (int c = 0; c < barWidth; ++c)
    grid.put(x + c, y + 1, c < filled ? Cell{KitGlyph::Block, Colour::White, paint.bg}
                                      : Cell{KitGlyph::Shade, Colour::LightGrey, paint.bg});
  std::string number = std::to_string(percent()) + "%";
  PutText(grid, x + width() - int(number.size()), y + 1, number, Paint{Colour::White, paint.bg});
}
