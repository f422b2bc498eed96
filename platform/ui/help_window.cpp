// The help window's frame: the row of navigation buttons over a text view.
// Reading help files is left to setHelpFile and buttonPressed.
#include <algorithm>

#include "platform/ui/kit_internal.h"

// ------------------------------------------------------------ help window
UiHelpWindow::UiHelpWindow(int colour, int column, int row, int width, int height,
                           const char* title)
    : UiWindow(colour, column, row, std::max(width, 40), std::max(height, 10), title, false, false,
               true, "HelpWindow", true) {
  // The order must match the Button enum, because the index is cast to Button below.
  static const UiWord words[5] = {UiWord::Contents, UiWord::IndexButton, UiWord::Back,
                                  UiWord::Previous, UiWord::Next};
  // Buttons spread evenly over the row, each as wide as its caption and a
  // margin.
  int widths[5], total = 0;
  for (int i = 0; i < 5; ++i) {
    widths[i] = int(ParseHotLabel(uiWord(words[i])).chars.size()) + 4;
    total += widths[i] + 1;  // with its shadow
  }
  // Five buttons leave six gaps, counting both ends: 78 inner columns less a total of 54 gives 4
  // each. Too narrow a window gives 0.
  int gap = std::max(0, (this->width() - 2 - total) / 6);
  int x = 1 + gap;
  for (int i = 0; i < 5; ++i) {
    buttons[i] = std::make_unique<UiPushButton>(*this, x, 1, widths[i], uiWord(words[i]), 0, false);
    buttons[i]->enableControl(false);
    Button which = Button(i);
    // The handler looks up textView and the buttonPressed override when it runs, so it can be set
    // before the view exists. Focus moves last, after whatever buttonPressed did with it.
    buttons[i]->setPressHandler([this, which] {
      buttonPressed(which);
      setFocus(textView.get());
    });
    x += widths[i] + 1 + gap;
  }
  // The view fills rows 3 to height - 2, inside the frame; the smallest window, 40 by 10, gives it
  // 38 by 6 cells.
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
  // Esc goes through the close handler, so replacing that handler changes Esc too. An override
  // that doesn't pass keys on to this method loses it.
  if (key == Key::Esc) {
    runCloseHandler();
    return true;
  }
  return false;
}
