// Windows and the control base: placement, focus, frames, status line.
#include <algorithm>

#include "ui/kit_internal.h"

// Links controls to a window and keeps open windows in the shared list in Kit(), where opening
// puts a window last. A control adds itself to its window's parts when built, and those parts then
// serve focus movement and drawing. If the control dies first it takes itself out of parts; if the
// window dies first it detaches the controls. Positions are 1-based and turned into 0-based grid
// cells only when drawing.
UiControl::UiControl(UiWindow& window, const char* kind, int column, int row, int width,
                     int height, std::string text, bool logged)
    : owner(&window), kindName(kind), col(column), line(row), wide(width), high(height),
      caption(std::move(text)), logs(logged) {
  window.addControl(this);
  if (logs) LogLife("built", kindName, caption);
}

UiControl::~UiControl() {
  if (logs) LogLife("destroyed", kindName, caption);
  if (owner) owner->removeControl(this);
}

void UiControl::enableControl(bool enable) { isEnabled = enable; }

// The far edges are exclusive: with col 5 and wide 10, columns 5 to 14 hit and 15 misses.
bool UiControl::contains(int windowColumn, int windowRow) const {
  return windowColumn >= col && windowColumn < col + wide && windowRow >= line &&
         windowRow < line + high;
}

UiWindow::UiWindow(int colour, int column, int row, int width, int height, const char* title,
                   bool statusLine, bool modal, bool movable)
    : UiWindow(colour, column, row, width, height, title, statusLine, modal, movable, "Window",
               true) {}

// The minimum of 3 by 2 also holds in resizeWindow, so drawing has a frame to work with even for
// zero or negative sizes.
UiWindow::UiWindow(int colour, int column, int row, int width, int height, const char* title,
                   bool statusLine, bool modal, bool movable, const char* kind, bool logged)
    : paint(colour), left(column), top(row), wide(std::max(width, 3)), high(std::max(height, 2)),
      caption(title ? title : ""), statusLine(statusLine), modal(modal), movable(movable),
      kindName(kind), logs(logged) {
  if (logs) LogLife("built", kindName, caption);
}

UiWindow::~UiWindow() {
  if (logs) LogLife("destroyed", kindName, caption);
  ForgetWindow(this);
  // The window does not delete its controls. They may outlive it, and their destructor calls back
  // only while owner is set.
  for (UiControl* control : parts) control->detachFromWindow();
  if (bar) bar->detachFromWindow();
}

// Also raises a window that is already open: it is taken out of the list and added again at the
// end, so it never appears twice.
void UiWindow::openWindow() {
  KitState& kit = Kit();
  auto at = std::find(kit.windows.begin(), kit.windows.end(), this);
  if (at != kit.windows.end()) kit.windows.erase(at);
  kit.windows.push_back(this);
  fitScreen();  // placed while the screen had more rows: show it whole
  bool wasOpen = open;
  open = true;
  // A focus that still accepts input survives reopening; otherwise the first stop in reading order
  // gets it.
  if (!focus || !focus->takesFocus()) {
    focus = nullptr;
    moveFocus(1);
  }
  // A modal window runs its own loop inside this call. The wasOpen test keeps a mere raise from
  // starting a second, nested loop.
  if (modal && !wasOpen) RunLoop(this);
}

void UiWindow::closeWindow() {
  if (!open) return;
  if (bar) bar->close();
  open = false;
  ForgetWindow(this);
}

void ForgetWindow(UiWindow* window) {
  KitState& kit = Kit();
  auto at = std::find(kit.windows.begin(), kit.windows.end(), window);
  if (at != kit.windows.end()) kit.windows.erase(at);
  // Without this, a window destroyed in mid-drag would leave a dangling pointer in the kit.
  if (kit.dragging == window) kit.dragging = nullptr;
}

void UiWindow::runCloseHandler() {
  if (closeHandler) {
    UiHandler handler = closeHandler;  // the handler may replace itself
    handler();
  }
}

// Keeps the whole window on the screen: 30 columns wide on an 80-column screen, left ends up
// between 1 and 51. For a window larger than the screen the inner max keeps the upper limit at 1,
// so clamp gets a valid range and the top left corner stays visible.
void UiWindow::moveTo(int column, int row) {
  const CellGrid& screen = Kit().screen;
  left = std::clamp(column, 1, std::max(1, screen.width() + 1 - wide));
  top = std::clamp(row, 1, std::max(1, screen.height() + 1 - high));
}

void UiWindow::fitScreen() { moveTo(left, top); }

void UiWindow::resizeWindow(int width, int height) {
  wide = std::max(width, 3);
  high = std::max(height, 2);
}

static std::vector<UiControl*> FocusOrder(const std::vector<UiControl*>& parts) {
  std::vector<UiControl*> order;
  for (UiControl* control : parts)
    if (control->takesFocus()) order.push_back(control);
  // Top to bottom, then left to right. Being stable, the sort leaves controls at the same position
  // in the order they were added.
  std::stable_sort(order.begin(), order.end(), [](UiControl* a, UiControl* b) {
    return a->row() != b->row() ? a->row() < b->row() : a->column() < b->column();
  });
  return order;
}

// Null clears the focus; a control that does not take focus is ignored and the old focus stays.
void UiWindow::setFocus(UiControl* control) {
  if (!control || control->takesFocus()) focus = control;
}

// Only the sign of step counts, and zero goes forward; a call moves by one stop at most.
void UiWindow::moveFocus(int step) {
  std::vector<UiControl*> order = FocusOrder(parts);
  if (order.empty()) {
    focus = nullptr;
    return;
  }
  auto at = std::find(order.begin(), order.end(), focus);
  if (at == order.end()) {
    // A focus that went away (disabled, or a radio that lost its turn as
    // the group's stop) resumes at the nearest stop of its group or at the
    // first one.
    if (auto* radio = dynamic_cast<UiRadioButton*>(focus); radio && radio->group()) {
      for (UiControl* control : order)
        if (auto* other = dynamic_cast<UiRadioButton*>(control); other && other->group() == radio->group()) {
          focus = other;
          return;
        }
    }
    focus = step >= 0 ? order.front() : order.back();
    return;
  }
  int index = int(at - order.begin()) + (step >= 0 ? 1 : -1);
  int count = int(order.size());
  // Wraps at both ends. With 3 stops, going back from index 0 gives -1, and (-1 % 3 + 3) % 3 is 2,
  // the last one; the added count is needed because % keeps the minus sign.
  focus = order[(index % count + count) % count];
}

void UiWindow::addControl(UiControl* control) { parts.push_back(control); }

void UiWindow::removeControl(UiControl* control) {
  parts.erase(std::remove(parts.begin(), parts.end(), control), parts.end());
  if (focus == control) focus = nullptr;
}

void UiWindow::draw(CellGrid& grid, bool active) const {
  Paint face = WindowPaint(paint);
  int x = left - 1, y = top - 1;
  // The status line takes the window's last row, so the frame closes one row higher.
  int frameHeight = statusLine ? high - 1 : high;
  DrawShadow(grid, x, y, wide, high);
  FillRect(grid, x, y, wide, frameHeight, Cell{U' ', face.fg, face.bg});
  Paint framePaint{active ? Colour::White : Colour::LightGrey, face.bg};
  DrawFrame(grid, x, y, wide, frameHeight, framePaint, active ? FrameStyle::Double : FrameStyle::Single);

  if (closeHandler && wide >= 8) {
    PutText(grid, x + 2, y, U"[ ]", framePaint);
    grid.put(x + 3, y, Cell{KitGlyph::Square, active ? Colour::LightGreen : Colour::LightGrey, face.bg});
  }
  HotLabel title = ParseHotLabel(caption);
  // The title is centred, so the reserve is split between both sides. At width 30 with a close
  // handler, room is 18: 16 characters and two blanks, starting at x + 6, clear of the close mark
  // that ends at x + 4.
  int room = wide - (closeHandler ? 12 : 4);
  if (room > 0 && !title.chars.empty()) {
    std::u32string shown = U" " + title.chars.substr(0, std::size_t(std::max(0, room - 2))) + U" ";
    int at = x + (wide - int(shown.size())) / 2;
    PutText(grid, at, y, shown, Paint{active ? Colour::White : Colour::LightGrey, face.bg});
  }

  if (statusLine) {
    FillRect(grid, x, y + high - 1, wide, 1, Cell{U' ', Look::Status.fg, Look::Status.bg});
    // Help for the highlighted menu entry covers the status text while there is any; status itself
    // is unchanged.
    const char* help = bar ? bar->highlightedHelp() : nullptr;
    PutText(grid, x + 1, y + high - 1, help ? std::string(help) : status, Look::Status, wide - 1);
  }
  if (bar) bar->draw(grid, x, y);

  // Drawn in the order added, so a later control covers an earlier one where they overlap.
  for (UiControl* control : parts)
    control->draw(grid, x + control->column(), y + control->row(), active && control == focus);
}
