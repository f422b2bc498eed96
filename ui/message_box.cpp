// Modal message boxes: centred, one or two buttons, lines centred. No text
// is ever lost: long lines wrap, the box grows up to the screen's size, and
// a text taller than that scrolls inside the box.
#include <algorithm>

#include "ui/kit_internal.h"

namespace {

constexpr int TabStop = 8;
constexpr int ButtonWidth = 10, ButtonGap = 3;

// The text's lines with tabs expanded; a trailing line break leaves no
// empty line at the bottom.
std::vector<std::u32string> SplitLines(const std::string& text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line;
    for (std::size_t i = start; i < end; ++i) {
      if (text[i] == '\t')
        line.append(TabStop - line.size() % TabStop, ' ');
      else
        line += text[i];
    }
    lines.push_back(DecodeText(line));
    start = end + 1;
  }
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

// Cells of text[0, count).
int PrefixWidth(const std::u32string& text, std::size_t count) {
  return TextWidth(text.substr(0, count));
}

// One line broken into rows of at most width cells: at the last space that
// fits (the space dropped), else after the last '/' that fits, else
// wherever the row is full.
std::vector<std::u32string> WrapLine(std::u32string line, int width) {
  std::vector<std::u32string> rows;
  while (TextWidth(line) > width) {
    std::size_t fit = 0;
    while (fit < line.size() && PrefixWidth(line, fit + 1) <= width) ++fit;
    std::size_t space = line.rfind(U' ', fit);
    std::size_t slash = fit > 0 ? line.rfind(U'/', fit - 1) : std::u32string::npos;
    if (space != std::u32string::npos && space > 0) {
      rows.push_back(line.substr(0, space));
      line.erase(0, space + 1);
    } else if (slash != std::u32string::npos) {
      rows.push_back(line.substr(0, slash + 1));
      line.erase(0, slash + 1);
    } else {
      std::size_t cut = std::max<std::size_t>(fit, 1);
      rows.push_back(line.substr(0, cut));
      line.erase(0, cut);
    }
  }
  rows.push_back(line);
  return rows;
}

// The box's text, centred line by line, scrolled by whole rows, with a
// scroll bar on its right edge when it does not fit.
class BoxText : public UiControl {
 public:
  BoxText(UiWindow& window) : UiControl(window, "StaticText", 1, 2, 1, 1, "", false) {}
  std::vector<std::u32string> rows;
  int top = 0;

  void setArea(int column, int row, int width, int height) {
    place(column, row);
    resize(width, height);
    scrollTo(top);
  }
  bool scrolls() const { return int(rows.size()) > height(); }
  void scrollTo(int row) { top = std::clamp(row, 0, std::max(0, int(rows.size()) - height())); }
  bool scrollKey(KeyCode key) {
    int page = std::max(1, height() - 1);
    switch (key) {
      case Key::Up: scrollTo(top - 1); return true;
      case Key::Down: scrollTo(top + 1); return true;
      case Key::PageUp: scrollTo(top - page); return true;
      case Key::PageDown: scrollTo(top + page); return true;
      case Key::Home: scrollTo(0); return true;
      case Key::End: scrollTo(int(rows.size())); return true;
    }
    return false;
  }
  bool handleMouse(const MouseEvent& event, int, int row) override {
    if (event.action == MouseEvent::WheelUp) scrollTo(top - 3);
    else if (event.action == MouseEvent::WheelDown) scrollTo(top + 3);
    else if (event.action == MouseEvent::Press && scrolls() && row == 0) scrollTo(top - 1);
    else if (event.action == MouseEvent::Press && scrolls() && row == height() - 1) scrollTo(top + 1);
    else return false;
    return true;
  }
  void draw(CellGrid& grid, int x, int y, bool) const override {
    Paint paint = WindowPaint(window() ? window()->colour() : 7);
    int room = scrolls() ? width() - 2 : width();
    for (int r = 0; r < height() && top + r < int(rows.size()); ++r) {
      const std::u32string& line = rows[top + r];
      PutText(grid, x + (room - TextWidth(line)) / 2, y + r, line, paint, room);
    }
    if (!scrolls()) return;
    // The bar: arrows at both ends, the thumb where the view stands.
    int bar = x + width() - 1, track = height() - 2;
    for (int r = 1; r <= track; ++r) grid.put(bar, y + r, Cell{KitGlyph::Shade, paint.fg, paint.bg});
    grid.put(bar, y, Cell{KitGlyph::ArrowUp, paint.fg, paint.bg});
    grid.put(bar, y + height() - 1, Cell{KitGlyph::ArrowDown, paint.fg, paint.bg});
    int last = std::max(1, int(rows.size()) - height());
    if (track > 0)
      grid.put(bar, y + 1 + (track - 1) * top / last, Cell{KitGlyph::Block, paint.fg, paint.bg});
  }
};

class BoxWindow : public UiWindow {
 public:
  BoxWindow(int colour, const std::string& title, const std::vector<std::u32string>& lines,
            int buttonSet)
      : UiWindow(colour, 1, 1, 30, 7, title.c_str(), false, true, true, "Window", false),
        lines(lines), body(*this),
        ok(*this, 0, 0, ButtonWidth, uiWord(UiWord::Ok), OkFlags(buttonSet), false) {
    if (buttonSet == ButtonsOkCancel)
      cancel.emplace(*this, 0, 0, ButtonWidth, uiWord(UiWord::Cancel), ButtonCancel, false);
    if (buttonSet == ButtonsOkCancelKeep) {
      cancel.emplace(*this, 0, 0, ButtonWidth, uiWord(UiWord::Cancel), ButtonDefault | ButtonCancel, false);
      setFocus(&*cancel);
    }
    layOut();
  }
  static int OkFlags(int buttonSet) {
    if (buttonSet == ButtonsOkCancel) return ButtonDefault;
    if (buttonSet == ButtonsOkCancelKeep) return 0;
    return ButtonDefault | ButtonCancel;
  }

  // Sizes and centres the box for the screen as it is now.
  void layOut() {
    const CellGrid& screen = Kit().screen;
    int buttonsWidth = cancel ? 2 * ButtonWidth + ButtonGap : ButtonWidth;
    int longest = 0;
    for (const auto& line : lines) longest = std::max(longest, TextWidth(line));
    int width = std::max({longest + 6, TextWidth(DecodeText(title())) + 8, buttonsWidth + 6, 30});
    width = std::min(width, screen.width() - 2);
    int textWidth = width - 6;
    body.rows.clear();
    for (const auto& line : lines)
      for (auto& row : WrapLine(line, textWidth)) body.rows.push_back(std::move(row));
    // Room for the frame, a blank row above and below the text, and the
    // buttons with their shadow; the box's own shadow takes one more row.
    int textRows = std::clamp(int(body.rows.size()), 1, std::max(1, screen.height() - 7));
    if (textRows < int(body.rows.size())) {
      // The scroll bar takes two columns of the text's width.
      body.rows.clear();
      for (const auto& line : lines)
        for (auto& row : WrapLine(line, textWidth - 2)) body.rows.push_back(std::move(row));
    }
    int height = textRows + 6;
    resizeWindow(width, height);
    body.setArea(3, 2, textWidth, textRows);
    int buttonsRow = 3 + textRows, first = (width - buttonsWidth) / 2;
    ok.place(first, buttonsRow);
    if (cancel) cancel->place(first + ButtonWidth + ButtonGap, buttonsRow);
    moveTo((screen.width() - width) / 2 + 1, std::max(1, (screen.height() - height) / 2 + 1));
  }
  void fitScreen() override { layOut(); }
  bool handleKey(KeyCode key) override { return body.scrollKey(key); }

  std::vector<std::u32string> lines;
  BoxText body;
  UiPushButton ok;
  std::optional<UiPushButton> cancel;
};

}  // namespace

int messageBox(const std::string& title, const std::string& text, int colour, int buttonSet,
               int) {
  KitState& kit = Kit();
  bool twoButtons = buttonSet == ButtonsOkCancel || buttonSet == ButtonsOkCancelKeep;
  ShownBox record;
  record.title = title;
  record.text = text;
  record.colour = colour;
  record.buttonSet = buttonSet;
  record.buttons.push_back(uiWord(UiWord::Ok));
  if (twoButtons) record.buttons.push_back(uiWord(UiWord::Cancel));
  int cancelCode = twoButtons ? BoxCancel : BoxOk;

  if (kit.automation) {
    if (std::optional<int> answer = kit.automation->answerBox(record)) {
      record.result = *answer;
      kit.automation->boxClosed(record);
      return record.result;
    }
  }

  BoxWindow box(colour, title, SplitLines(text), buttonSet);
  int result = cancelCode;
  box.ok.setPressHandler([&] {
    result = BoxOk;
    box.closeWindow();
  });
  if (box.cancel) {
    box.cancel->setPressHandler([&] {
      result = BoxCancel;
      box.closeWindow();
    });
  }

  // The normal pointer while the box is up, then whatever was in use.
  bool wasBusy = kit.busy;
  if (wasBusy) setBusyPointer(0);
  box.openWindow();  // modal: runs until a button closes it
  if (wasBusy) setBusyPointer(1);

  record.result = result;
  if (kit.automation) kit.automation->boxClosed(record);
  return result;
}
