// Modal message boxes: centred, one or two buttons, lines centred.
#include <algorithm>

#include "platform/ui/kit_internal.h"

namespace {

// Shows a modal box and returns the code of the button that ended it. The automation, if present,
// is asked first, and a scripted answer returns before any window is built. Otherwise the text is
// split into lines, the window is sized from them and the screen, and the button handlers store
// the result and close the window. Both paths hand the finished record to boxClosed.
class BoxText : public UiControl {
 public:
  BoxText(UiWindow& window, int row, int width, std::vector<std::u32string> lines)
      : UiControl(window, "StaticText", 1, row, width, int(lines.size()), "", false),
        lines(std::move(lines)) {}
  void draw(CellGrid& grid, int x, int y, bool) const override {
    Paint paint = WindowPaint(window() ? window()->colour() : 7);
    for (int r = 0; r < int(lines.size()); ++r) {
      // Lines wider than the control are cut at the right; shorter ones are centred, so 5
      // characters in a width of 28 start 11 cells in.
      int shown = std::min(int(lines[r].size()), width());
      PutText(grid, x + (width() - shown) / 2, y + r, lines[r], paint, shown);
    }
  }

 private:
  std::vector<std::u32string> lines;
};

class BoxWindow : public UiWindow {
 public:
  BoxWindow(int colour, int column, int row, int width, int height, const std::string& title)
      : UiWindow(colour, column, row, width, height, title.c_str(), false, true, true, "Window",
                 false) {}
};

std::vector<std::u32string> SplitLines(const std::string& text) {
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  // The <= lets empty text still give one empty line; after the last line start is size + 1, which
  // ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(DecodeText(text.substr(start, end - start)));
    start = end + 1;
  }
  // A trailing line break leaves no empty line at the bottom.
  while (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

int messageBox(const std::string& title, const std::string& text, int colour, int buttonSet,
               int) {
  KitState& kit = Kit();
  bool twoButtons = buttonSet == ButtonsOkCancel;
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

  std::vector<std::u32string> lines = SplitLines(text);
  const int buttonWidth = 10, gap = 3;
  int buttonsWidth = twoButtons ? 2 * buttonWidth + gap : buttonWidth;
  int textWidth = 0;
  for (const auto& line : lines) textWidth = std::max(textWidth, int(line.size()));
  int screenWidth = kit.screen.width(), screenRows = kit.screen.height();
  // On 80 columns, a 20-character text with a short title and two buttons needs 26 and 29, so the
  // minimum of 30 wins and column becomes 26, counted from 1.
  int width = std::max({textWidth + 6, int(DecodeText(title).size()) + 8, buttonsWidth + 6, 30});
  width = std::min(width, screenWidth - 2);
  // Lines that do not fit are dropped from the end: 25 rows allow 17 lines, giving a height of 23.
  int textRows = std::min(int(lines.size()), std::max(1, screenRows - 8));
  lines.resize(textRows);
  int height = textRows + 6;
  int column = (screenWidth - width) / 2 + 1, row = std::max(1, (screenRows - height) / 2 + 1);

  BoxWindow box(colour, column, row, width, height, title);
  // Declared after box, as the buttons are, so the controls are destroyed before the window they
  // refer to.
  BoxText body(box, 2, width - 2, lines);
  // Stays in force if the window closes without either press handler running: Cancel with two
  // buttons, OK with one.
  int result = cancelCode;
  int buttonsRow = 3 + textRows;
  int first = (width - buttonsWidth) / 2;
  UiPushButton ok(box, first, buttonsRow, buttonWidth, uiWord(UiWord::Ok),
                  twoButtons ? ButtonDefault : ButtonDefault | ButtonCancel, false);
  // The handlers capture locals by reference, which holds because openWindow returns before those
  // locals go out of scope.
  ok.setPressHandler([&] {
    result = BoxOk;
    box.closeWindow();
  });
  // Lives outside the if block so that the button still exists while the window runs.
  std::optional<UiPushButton> cancel;
  if (twoButtons) {
    cancel.emplace(box, first + buttonWidth + gap, buttonsRow, buttonWidth, uiWord(UiWord::Cancel),
                   ButtonCancel, false);
    cancel->setPressHandler([&] {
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
