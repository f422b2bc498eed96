// Shows every key, mouse and resize event as the terminal backend delivers
// it, with its key code: for trying a terminal by hand and for the tmux
// test. Ctrl+Q quits. Options: --font=0|1 (standard or graphical font),
// --pointer=0|1|2, --viewer (first give the display up and show a picture
// in the graphics frame buffer until a key is pressed, as the LCD viewer
// does).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "platform/input.h"
#include "platform/keys.h"
#include "ui/screen.h"
#include "ui/terminal_backend.h"

namespace {

std::string Hex(KeyCode key) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", key);
  return text;
}

std::string ScanName(int scan) {
  struct Named { int scan; const char* name; };
  static constexpr Named names[] = {
      {0x3B, "F1"},   {0x3C, "F2"},   {0x3D, "F3"},  {0x3E, "F4"},   {0x3F, "F5"},
      {0x40, "F6"},   {0x41, "F7"},   {0x42, "F8"},  {0x43, "F9"},   {0x44, "F10"},
      {0x85, "F11"},  {0x86, "F12"},  {0x47, "Home"}, {0x48, "Up"},  {0x49, "PgUp"},
      {0x4B, "Left"}, {0x4D, "Right"}, {0x4F, "End"}, {0x50, "Down"}, {0x51, "PgDn"},
      {0x52, "Ins"},  {0x53, "Del"},  {0x0F, "Tab"}};
  for (const Named& n : names)
    if (n.scan == scan) return n.name;
  if (scan >= 0x78 && scan <= 0x81)
    return std::string(1, char(scan == 0x81 ? '0' : '1' + scan - 0x78));
  for (char c = 'A'; c <= 'Z'; ++c)
    if (Key::LetterScanCode(c) == scan) return std::string(1, c);
  return "scan " + Hex(KeyCode(scan));
}

std::string KeyText(KeyCode key) {
  if (key & Key::Extended) {
    std::string name;
    if (key & Key::CtrlBit) name += "Ctrl+";
    if (key & Key::AltBit) name += "Alt+";
    if ((key & Key::ShiftBit) == Key::ShiftBit) name += "Shift+";
    return name + ScanName(key & 0xFF);
  }
  switch (key) {
    case Key::Backspace: return "Backspace";
    case Key::Tab: return "Tab";
    case Key::CtrlJ: return "Ctrl+J";
    case Key::Enter: return "Enter";
    case Key::Esc: return "Esc";
    case ' ': return "Space";
    default: break;
  }
  if (key < 0x20) return std::string("Ctrl+") + char('@' + key);
  if (key < 0x7F) return std::string("'") + char(key) + "'";
  return "?";
}

std::string EventText(const InputEvent& event, const TerminalBackend& terminal) {
  switch (event.kind) {
    case InputEvent::KeyPress: return "key " + Hex(event.key) + " " + KeyText(event.key);
    case InputEvent::Mouse: {
      static constexpr const char* actions[] = {"press", "release", "drag", "move", "wheel-up",
                                                "wheel-down"};
      const MouseEvent& m = event.mouse;
      return std::string("mouse ") + actions[m.action] + " " + std::to_string(m.button) + " at " +
             std::to_string(m.column) + "," + std::to_string(m.row);
    }
    case InputEvent::Resize:
      return "resize " + std::to_string(terminal.terminalColumns()) + "x" +
             std::to_string(terminal.terminalRows());
  }
  return "?";
}

void Text(CellGrid& grid, int column, int row, const std::u32string& text, std::uint8_t fg,
          std::uint8_t bg = Colour::LightBlue) {
  for (std::size_t i = 0; i < text.size(); ++i) grid.put(column + int(i), row, {text[i], fg, bg});
}

std::u32string Wide(const std::string& text) { return std::u32string(text.begin(), text.end()); }

void Draw(CellGrid& grid, const std::deque<std::string>& log, const std::string& last,
          const std::string& info) {
  int w = grid.width(), h = grid.height();
  grid.fill({U' ', Colour::White, Colour::LightBlue});
  for (int x = 1; x < w - 1; ++x) {
    grid.put(x, 0, {U'═', Colour::White, Colour::LightBlue});
    grid.put(x, h - 1, {U'═', Colour::White, Colour::LightBlue});
    grid.put(x, 4, {U'─', Colour::White, Colour::LightBlue});
  }
  for (int y = 1; y < h - 1; ++y) {
    grid.put(0, y, {U'║', Colour::White, Colour::LightBlue});
    grid.put(w - 1, y, {U'║', Colour::White, Colour::LightBlue});
  }
  grid.put(0, 0, {U'╔', Colour::White, Colour::LightBlue});
  grid.put(w - 1, 0, {U'╗', Colour::White, Colour::LightBlue});
  grid.put(0, h - 1, {U'╚', Colour::White, Colour::LightBlue});
  grid.put(w - 1, h - 1, {U'╝', Colour::White, Colour::LightBlue});
  grid.put(0, 4, {U'╟', Colour::White, Colour::LightBlue});
  grid.put(w - 1, 4, {U'╢', Colour::White, Colour::LightBlue});
  Text(grid, 3, 0, U" Key echo ", Colour::Yellow);
  Text(grid, 2, 1, U"Press keys or use the mouse; Ctrl+Q quits.", Colour::White);
  Text(grid, 2, 2, Wide(info), Colour::Black);
  Text(grid, 2, 3, U"Marks: ✓ ● ░▒▓ ▀▄", Colour::White);
  Text(grid, 24, 3, U"Red", Colour::White, Colour::Red);
  Text(grid, 28, 3, U"Green", Colour::White, Colour::Green);
  Text(grid, 34, 3, U"Grey", Colour::Black, Colour::LightGrey);
  int first = 5, lines = h - 3 - first;
  int skip = std::max(0, int(log.size()) - lines);
  for (int i = skip; i < int(log.size()); ++i)
    Text(grid, 2, first + i - skip, Wide(log[i]), Colour::White);
  Text(grid, 2, h - 2, Wide("Last: " + last), Colour::Yellow);
}

}  // namespace

int main(int argc, char** argv) {
  int font = 1, pointer = 2;
  bool viewer = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--viewer") == 0) viewer = true;
    else if (std::strncmp(argv[i], "--font=", 7) == 0) font = std::atoi(argv[i] + 7);
    else if (std::strncmp(argv[i], "--pointer=", 10) == 0) pointer = std::atoi(argv[i] + 10);
    else {
      std::fprintf(stderr, "usage: key_echo [--font=0|1] [--pointer=0|1|2] [--viewer]\n");
      return 2;
    }
  }
  // As the kit does before it takes the display: Ctrl+C never ends the
  // program (SIGINT from outside still does, through the backend).
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  TerminalBackend terminal;
  if (!terminal.start()) {
    std::fprintf(stderr, "key_echo: cannot take the terminal: %s\n", terminal.startFailure().c_str());
    return 1;
  }
  terminal.setFontMode(font);
  terminal.setPointer(pointer, false);
  CellGrid grid(80, terminal.rowsFor(25));
  std::deque<std::string> log;
  std::string last = "none";
  int count = 0;
  auto info = [&] {
    return "pid " + std::to_string(getpid()) + "   font " + std::to_string(font) + "   pointer " +
           std::to_string(pointer);
  };
  Draw(grid, log, last, info());
  terminal.present(grid);
  terminal.setCursor(-1, -1);
  if (viewer) {
    // A light 128x64 picture in a border, with a dark diagonal, shown while
    // the display is given up; the key that ends it is the first event.
    FrameBuffer frame;
    frame.setMode(0x13);
    for (int y = 67; y <= 132; ++y)
      for (int x = 95; x <= 224; ++x)
        frame.put(x, y, y == 67 || y == 132 || x == 95 || x == 224 ? 30 : 7);
    for (int i = 0; i < 64; ++i) frame.put(96 + 2 * i, 68 + i, 0);
    terminal.setGraphicsSource([&frame] { return &frame; });
    terminal.stop();
    std::optional<KeyCode> key;
    while (!(key = TakeQueuedKey())) WaitInput(-1);
    frame.setMode(0x03);
    if (!terminal.start()) return 1;
    PushKey(*key);
  }
  for (bool quit = false; !quit;) {
    if (!WaitInput(-1)) continue;
    while (std::optional<InputEvent> event = TakeInput()) {
      if (event->kind == InputEvent::KeyPress && event->key == Key::Ctrl('Q')) quit = true;
      if (event->kind == InputEvent::Resize) grid.resize(80, terminal.rowsFor(25));
      char number[16];
      std::snprintf(number, sizeof number, "#%02d ", ++count);
      last = number + EventText(*event, terminal);
      log.push_back(last);
      if (log.size() > 60) log.pop_front();
    }
    Draw(grid, log, last, info());
    terminal.present(grid);
  }
  terminal.stop();
  return 0;
}
