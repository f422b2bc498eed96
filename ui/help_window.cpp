// The help window's frame: the row of navigation buttons over a text view
// with links. Reading help files is left to setHelpFile and buttonPressed.
#include <algorithm>

#include "ui/kit_internal.h"

// -------------------------------------------------------------- text view
namespace {

// The colours of links on the view's background.
constexpr std::uint8_t LinkFg = Colour::Yellow;
// The link under the cursor gets its own background; the other links keep the window's.
constexpr Paint SelectedLink{Colour::White, Colour::Blue};

// One byte of the PC character set as the character it shows.
char32_t PcCharacter(char byte) { return DecodeText(std::string(1, byte))[0]; }

// Where a scroll bar's thumb sits on a track of `track` cells.
int ThumbAt(int position, int last, int track) {
  // Content that fits the view gives last <= 0, which must not reach the division below.
  if (track <= 1 || last <= 0) return 0;
  // The first position maps to cell 0 and the last to track - 1: position 5 of 10 on 9 cells gives
  // 5 * 8 / 10 = 4.
  return std::clamp(position * (track - 1) / last, 0, track - 1);
}

}  // namespace

UiTextView::UiTextView(UiWindow& window, int column, int row, int width, int height, bool logged)
    : UiControl(window, "TextView", column, row, std::max(width, 4), std::max(height, 3), "",
                logged) {}

void UiTextView::clear() {
  body.clear();
  topLine = leftColumn = cursorLine = cursorCol = 0;
}

void UiTextView::addLine(const std::string& text, const std::vector<UiTextLink>& links) {
  Line line;
  // The shown column where each stored character starts, and one past the
  // end.
  std::vector<int> columnOf(text.size() + 1);
  // Keeps counting past MaxColumns although the shown text stops there, so links beyond the limit
  // can be recognised and dropped below.
  int column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    columnOf[i] = column;
    // A tab runs to the next multiple of 8: from column 3 to 8, and from column 8 to 16.
    int next = text[i] == '\t' ? (column / 8 + 1) * 8 : column + 1;
    for (; column < next && column < MaxColumns; ++column)
      line.shown += text[i] == '\t' ? U' ' : PcCharacter(text[i]);
    column = next;
  }
  columnOf[text.size()] = column;
  for (const UiTextLink& link : links) {
    // Links arrive as inclusive byte offsets into text. Ranges that are reversed or reach outside
    // the text are ignored.
    if (link.first < 0 || link.last < link.first || link.last >= int(text.size())) continue;
    // The last column is one before the start of the following character, so a tab inside a link
    // is covered whole. For "a\tb" with a link on bytes 1 to 2, the starts are 0, 1, 8 and 9, and
    // the link covers columns 1 to 8.
    int first = columnOf[link.first], last = std::min(columnOf[link.last + 1], MaxColumns) - 1;
    if (first < MaxColumns && last >= first) line.links.push_back({first, last, link.target});
  }
  // selectLink() relies on this left-to-right order to take the nearest link in either direction.
  std::sort(line.links.begin(), line.links.end(),
            [](const UiTextLink& a, const UiTextLink& b) { return a.first < b.first; });
  body.push_back(std::move(line));
}

std::u32string UiTextView::shownLine(int row) const {
  return row >= 0 && row < int(body.size()) ? body[row].shown : std::u32string();
}

int UiTextView::widestLine() const {
  int widest = 0;
  for (const Line& line : body) widest = std::max(widest, int(line.shown.size()));
  return widest;
}

void UiTextView::scrollTo(int row, int column) {
  // The last line may not rise above the bottom row: 30 lines in 10 rows allow a top line of at
  // most 20. A shorter text stays at 0.
  topLine = std::clamp(row, 0, std::max(0, int(body.size()) - textRows()));
  leftColumn = std::clamp(column, 0, std::max(0, widestLine() - textColumns()));
}

void UiTextView::setCursor(int row, int column) {
  cursorLine = std::clamp(row, 0, std::max(0, int(body.size()) - 1));
  cursorCol = std::clamp(column, 0, MaxColumns - 1);
  int top = std::clamp(topLine, cursorLine - textRows() + 1, cursorLine);
  int left = std::clamp(leftColumn, cursorCol - textColumns() + 1, cursorCol);
  scrollTo(top, left);
}

const UiTextLink* UiTextView::linkAt(int row, int column) const {
  if (row < 0 || row >= int(body.size())) return nullptr;
  for (const UiTextLink& link : body[row].links)
    if (column >= link.first && column <= link.last) return &link;
  return nullptr;
}

const UiTextLink* UiTextView::selectedLink() const { return linkAt(cursorLine, cursorCol); }

bool UiTextView::selectLink(int step) {
  int lines = int(body.size());
  if (lines == 0) return false;
  // The cursor's line first (only the links past the cursor), then the
  // other lines in turn, then the cursor's line again whole.
  for (int k = 0; k <= lines; ++k) {
    int row = ((cursorLine + step * k) % lines + lines) % lines;
    const auto& links = body[row].links;
    const UiTextLink* found = nullptr;
    if (step > 0) {
      for (const UiTextLink& link : links)
        if (k > 0 || link.first > cursorCol) {
          found = &link;
          break;
        }
    } else {
      for (auto it = links.rbegin(); it != links.rend(); ++it)
        if (k > 0 || it->first < cursorCol) {
          found = &*it;
          break;
        }
    }
    if (found) {
      // Selection is nothing but the cursor's position, so placing it on the link's first column
      // is what selects the link.
      setCursor(row, found->first);
      return true;
    }
  }
  return false;
}

bool UiTextView::handleKey(KeyCode key) {
  int page = textRows();
  switch (key) {
    case Key::Up: setCursor(cursorLine - 1, cursorCol); return true;
    case Key::Down: setCursor(cursorLine + 1, cursorCol); return true;
    case Key::Left: setCursor(cursorLine, cursorCol - 1); return true;
    case Key::Right: setCursor(cursorLine, cursorCol + 1); return true;
    case Key::PageUp:
      scrollTo(topLine - page, leftColumn);
      setCursor(cursorLine - page, cursorCol);
      return true;
    case Key::PageDown:
      scrollTo(topLine + page, leftColumn);
      setCursor(cursorLine + page, cursorCol);
      return true;
    case Key::Home: setCursor(0, 0); return true;
    case Key::End: setCursor(int(body.size()) - 1, 0); return true;
  }
  return false;
}

bool UiTextView::handleMouse(const MouseEvent& event, int column, int row) {
  if (event.action != MouseEvent::Press || event.button != 1) return false;
  int rows = textRows(), columns = textColumns();
  // A bar's arrows scroll by one; its track by a page towards the click.
  auto step = [](int at, int length, int thumb, int page) {
    if (at == 0) return -1;
    if (at == length - 1) return 1;
    // The thumb is counted from the first cell after the arrow, hence at - 1. A click on the thumb
    // itself pages forward.
    return at - 1 < thumb ? -page : page;
  };
  if (column == columns && row >= 1 && row <= rows) {
    int thumb = ThumbAt(topLine, int(body.size()) - rows, rows - 2);
    scrollTo(topLine + step(row - 1, rows, thumb, rows), leftColumn);
    // The cursor is pulled into the page now shown; left where it was, setCursor() would scroll
    // the view back to it.
    setCursor(std::clamp(cursorLine, topLine, topLine + rows - 1), cursorCol);
    return true;
  }
  if (row == height() - 1 && column < columns && scrollsSideways()) {
    int thumb = ThumbAt(leftColumn, widestLine() - columns, columns - 2);
    scrollTo(topLine, leftColumn + step(column, columns, thumb, columns));
    setCursor(cursorLine, std::clamp(cursorCol, leftColumn, leftColumn + columns - 1));
    return true;
  }
  // Clicks on the title row or below the last line are consumed but leave the cursor alone.
  if (row < 1 || row > rows || topLine + row - 1 >= int(body.size())) return true;
  setCursor(topLine + row - 1, leftColumn + column);
  // The cursor was just placed on the clicked cell, so the selected link is the one under the
  // pointer.
  if (const UiTextLink* link = selectedLink(); link && onLink) onLink(link->target);
  return true;
}

void UiTextView::draw(CellGrid& grid, int x, int y, bool focused) const {
  UiWindow* w = window();
  Paint paint = WindowPaint(w ? w->colour() : 7);
  FillRect(grid, x, y, width(), height(), Cell{U' ', paint.fg, paint.bg});
  int rows = textRows(), columns = textColumns();
  std::u32string title = DecodeText(viewTitle);
  int titleWidth = std::min(int(title.size()), columns);
  PutText(grid, x + (columns - titleWidth) / 2, y, title, Paint{Colour::Black, paint.bg},
          titleWidth);

  const UiTextLink* selected = selectedLink();
  for (int r = 0; r < rows && topLine + r < int(body.size()); ++r) {
    const Line& line = body[topLine + r];
    for (int c = 0; c < columns && leftColumn + c < int(line.shown.size()); ++c)
      grid.put(x + c, y + 1 + r, Cell{line.shown[leftColumn + c], paint.fg, paint.bg});
    for (const UiTextLink& link : line.links) {
      // Compared by address, so two links with the same target are not both highlighted. This
      // works because selectedLink() points into the same body.
      Paint look = &link == selected ? SelectedLink : Paint{LinkFg, paint.bg};
      // Only the part inside the scrolled view is drawn. Indexing shown is in range because
      // addLine() cuts links to the stored columns.
      for (int col = std::max(link.first, leftColumn);
           col <= link.last && col < leftColumn + columns; ++col)
        grid.put(x + col - leftColumn, y + 1 + r, Cell{line.shown[col], look.fg, look.bg});
    }
  }

  Paint bar{Colour::Cyan, paint.bg};
  int lastTop = std::max(0, int(body.size()) - rows);
  grid.put(x + columns, y + 1, Cell{KitGlyph::ArrowUp, bar.fg, bar.bg});
  for (int r = 2; r < rows; ++r)
    grid.put(x + columns, y + r, Cell{KitGlyph::Shade, bar.fg, bar.bg});
  // The arrows take the first and last of the rows, which leaves rows - 2 cells of track, starting
  // at y + 2.
  if (rows > 2)
    grid.put(x + columns, y + 2 + ThumbAt(topLine, lastTop, rows - 2),
             Cell{KitGlyph::Block, bar.fg, bar.bg});
  grid.put(x + columns, y + rows, Cell{KitGlyph::ArrowDown, bar.fg, bar.bg});
  if (scrollsSideways()) {
    int lastLeft = std::max(0, widestLine() - columns);
    grid.put(x, y + height() - 1, Cell{KitGlyph::ArrowLeft, bar.fg, bar.bg});
    for (int c = 1; c < columns - 1; ++c)
      grid.put(x + c, y + height() - 1, Cell{KitGlyph::Shade, bar.fg, bar.bg});
    if (columns > 2)
      grid.put(x + 1 + ThumbAt(leftColumn, lastLeft, columns - 2), y + height() - 1,
               Cell{KitGlyph::Block, bar.fg, bar.bg});
    grid.put(x + columns - 1, y + height() - 1, Cell{KitGlyph::ArrowRight, bar.fg, bar.bg});
  }

  if (focused) WantCursor(x + cursorCol - leftColumn, y + 1 + cursorLine - topLine);
}

// ------------------------------------------------------------ help window
UiHelpWindow::UiHelpWindow(int colour, int column, int row, int width, int height,
                           const char* title)
    : UiWindow(colour, column, row, std::max(width, 40), std::max(height, 10), title, false, false,
               true, "HelpWindow", true) {
  // The order must follow the Button enumeration, because the loop below casts the index to it.
  static const UiWord words[5] = {UiWord::Contents, UiWord::IndexButton, UiWord::Back,
                                  UiWord::Previous, UiWord::Next};
  // Buttons spread evenly over the row, each as wide as its caption and a
  // margin.
  int widths[5], total = 0;
  for (int i = 0; i < 5; ++i) {
    widths[i] = int(ParseHotLabel(uiWord(words[i])).chars.size()) + 4;
    total += widths[i] + 1;  // with its shadow
  }
  // Five buttons have six gaps, counting both ends: an inner width of 78 and a total of 60 give
  // gaps of 3. Captions too wide for the row give 0 rather than a negative gap.
  int gap = std::max(0, (this->width() - 2 - total) / 6);
  int x = 1 + gap;
  for (int i = 0; i < 5; ++i) {
    buttons[i] = std::make_unique<UiPushButton>(*this, x, 1, widths[i], uiWord(words[i]), 0, false);
    buttons[i]->enableControl(false);
    Button which = Button(i);
    // The button is captured by value, since the handler runs long after the loop. Focus then
    // returns to the text so that the keys scroll it again; textView is read at the press, so it
    // may be created after the buttons.
    buttons[i]->setPressHandler([this, which] {
      buttonPressed(which);
      setFocus(textView.get());
    });
    x += widths[i] + 1 + gap;
  }
  textView = std::make_unique<UiTextView>(*this, 1, 3, this->width() - 2, this->height() - 4);
  setFocus(textView.get());
  setCloseHandler([this] { closeWindow(); });
}

UiHelpWindow::~UiHelpWindow() = default;

bool UiHelpWindow::setHelpFile(const std::string& name) {
  fileName = name;
  return false;
}

bool UiHelpWindow::handleKey(KeyCode key) {
  // Esc runs the close handler instead of closing the window directly, so it follows whatever
  // handler is set.
  if (key == Key::Esc) {
    runCloseHandler();
    return true;
  }
  return false;
}
