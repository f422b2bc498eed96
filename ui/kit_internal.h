// What the kit's own files share: the one kit state, text decoding with
// hot keys and colour markup, and the drawing helpers for frames, shadows
// and labels. Not for the program.
#pragma once

#include <string>
#include <vector>

#include "ui/automation.h"
#include "ui/kit.h"

struct Paint {
  std::uint8_t fg;
  std::uint8_t bg;
};

// A window colour number as text and background colours.
Paint WindowPaint(int colour);

struct KitState {
  UiBackend* backend = nullptr;
  UiAutomation* automation = nullptr;
  UiApplication* application = nullptr;
  bool displayTaken = false;
  bool suspended = false;
  std::vector<UiWindow*> windows;  // bottom first; the last is active
  struct Loop {
    bool quit = false;
    UiWindow* modal = nullptr;
  };
  std::vector<Loop> loops;
  int pointerMode = 0, fontMode = 1, textMode = 2;
  std::vector<KeyCode> noticeWayOutKeys;
  std::string noticeWayOutHint;
  bool busy = false;
  int mouseColumn = -1, mouseRow = -1;
  UiWindow* dragging = nullptr;
  int dragColumn = 0, dragRow = 0;  // grip within the window
  int cursorColumn = -1, cursorRow = -1;  // wanted by the focused control
  // The mouse press being handled hit the control that had the focus
  // already (a list chooses on such a press; a first one only highlights).
  bool pressOnFocusedControl = false;
  CellGrid screen{80, 25};
  std::string fileDialogDirectory;
  std::string fileDialogResult;
};

KitState& Kit();

// Rows of the logical screen for the current text mode.
int WantedRows(int textMode);
// Removes the window from the open list (no handlers run).
void ForgetWindow(UiWindow* window);
// Runs an event loop level; a modal window's level also ends when it closes.
void RunLoop(UiWindow* modal);
// Closes every window and gives the display back (no loop logic).
void ReleaseDisplay();
// Back to the kit's defaults, for a fresh test.
void ResetKitForTests();
void LogLife(const char* what, const char* kind, const std::string& text);
// The focused control of the active window wants the text cursor here.
inline void WantCursor(int column, int row) {
  Kit().cursorColumn = column;
  Kit().cursorRow = row;
}

// Text: UTF-8 where valid, other bytes as the PC character set.
std::u32string DecodeText(const std::string& text);
std::string EncodeText(const std::u32string& text);  // as UTF-8
// Cells a character takes: 2 for the wide (East Asian, emoji) ones, else 1.
int CellWidth(char32_t c);
int TextWidth(const std::u32string& text);
// The text cut to at most width cells, ending in an ellipsis when cut.
std::u32string FitText(const std::u32string& text, int width);

// A label with "~" hot key marks: the visible characters and the index of
// the hot character (-1 none).
struct HotLabel {
  std::u32string chars;
  int hot = -1;
};
HotLabel ParseHotLabel(const std::string& text);
// The lower-case hot key of a label, 0 for none.
char HotKeyOf(const std::string& text);
// The hot letter a key stands for: Alt+letter, Alt+digit, and when
// plainToo a plain letter or digit; 0 for none.
char HotKeyForKey(KeyCode key, bool plainToo);

// Static text markup: lines of cells with their colours ([cX] set fg).
std::vector<std::vector<Cell>> ParseMarkup(const std::string& text, Paint paint);

// Drawing on the grid, clipped to it.
void FillRect(CellGrid& grid, int column, int row, int width, int height, Cell cell);
// Writes chars from column, at most maxWidth cells; returns cells written.
// A wide character fills its cell and the next one, which holds
// KitGlyph::WideTail; one that does not fit whole is left out.
int PutText(CellGrid& grid, int column, int row, const std::u32string& text, Paint paint,
            int maxWidth = 1 << 20);
int PutText(CellGrid& grid, int column, int row, const std::string& text, Paint paint,
            int maxWidth = 1 << 20);
// A label with its hot character in hotFg.
void PutHotLabel(CellGrid& grid, int column, int row, const HotLabel& label, Paint paint,
                 std::uint8_t hotFg, int maxWidth = 1 << 20);
enum class FrameStyle { Single, Double };
void DrawFrame(CellGrid& grid, int column, int row, int width, int height, Paint paint,
               FrameStyle style);
// Darkens the cells right of and below a rectangle (two columns, one row).
void DrawShadow(CellGrid& grid, int column, int row, int width, int height);

namespace KitGlyph {
constexpr char32_t Horizontal = U'\u2500', Vertical = U'\u2502', TopLeft = U'\u250C',
                   TopRight = U'\u2510', BottomLeft = U'\u2514', BottomRight = U'\u2518',
                   TeeLeft = U'\u251C', TeeRight = U'\u2524';
constexpr char32_t DHorizontal = U'\u2550', DVertical = U'\u2551', DTopLeft = U'\u2554',
                   DTopRight = U'\u2557', DBottomLeft = U'\u255A', DBottomRight = U'\u255D';
constexpr char32_t Block = U'\u2588', Shade = U'\u2591', Square = U'\u25A0',
                   LowerHalf = U'\u2584', UpperHalf = U'\u2580', Check = U'\u221A',
                   Dot = U'\u2022', ArrowRight = U'\u25BA', ArrowLeft = U'\u25C4',
                   ArrowUp = U'\u25B2', ArrowDown = U'\u25BC';
constexpr char32_t Ellipsis = U'\u2026';
}  // namespace KitGlyph

// The colours the kit paints with.
namespace Look {
constexpr Cell Desktop{U' ', Colour::LightGrey, Colour::DarkGrey};
constexpr Paint Status{Colour::Black, Colour::LightGrey};
constexpr Paint Menu{Colour::Black, Colour::LightGrey};
constexpr Paint MenuSelected{Colour::Black, Colour::Green};
constexpr std::uint8_t MenuHot = Colour::Red;
constexpr std::uint8_t Disabled = Colour::DarkGrey;
constexpr std::uint8_t Hot = Colour::Yellow;
constexpr Paint Button{Colour::Black, Colour::Green};
constexpr Paint ButtonFocused{Colour::White, Colour::Green};
constexpr Paint Input{Colour::White, Colour::Blue};
constexpr Paint InputSelected{Colour::Blue, Colour::LightGrey};
constexpr Paint PointerCell{Colour::Black, Colour::Yellow};
constexpr Paint BusyPointerCell{Colour::White, Colour::Red};
constexpr Paint ListSelected{Colour::White, Colour::Blue};
}  // namespace Look
