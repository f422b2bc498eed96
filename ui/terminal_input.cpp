/*
 * Decodes terminal input into key, mouse and text events with a small state machine fed one
 * character, one ncurses key or one ncurses mouse report at a time. An ESC leaves Idle, and the
 * characters after it collect in body until a final byte, a fixed length or flush() settles what
 * they were. finishSequence() then sorts the body into a reply, an SGR mouse report or a key. Both
 * mouse paths share heldButton, which decides whether motion counts as a drag. Results wait in out
 * and replies until take() and takeReplies() empty them, so the caller must flush() after a pause
 * or a lone ESC stays pending.
 */
#include "ui/terminal_input.h"

#include <curses.h>

#include <charconv>
#include <functional>

namespace {

// Modifier 6 gives bits 5, so Shift and Ctrl are added; modifier 1 gives 0 and leaves the key
// alone. A key without the Extended bit also comes back unchanged, which drops its modifier.
constexpr KeyCode Mods(KeyCode key, int xtermModifier) {
  // xterm sends 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8); Meta counts as Alt.
  int bits = xtermModifier - 1;
  if (bits <= 0 || !(key & Key::Extended)) return key;
  if (bits & 1) key |= Key::ShiftBit;
  if (bits & (2 | 8)) key |= Key::AltBit;
  if (bits & 4) key |= Key::CtrlBit;
  return key;
}

// F11 and F12 do not continue the run of the first ten codes, hence a table. n is not checked, so
// callers must keep it within 1 to 12.
KeyCode FunctionKey(int n) {  // n 1..12
  constexpr std::uint8_t scan[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                     0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
  return KeyCode(Key::Extended | scan[n - 1]);
}

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "1;5" -> {1, 5}; an empty field counts as 1. False on anything else.
bool ParseParams(std::string_view text, std::vector<int>& out) {
  out.clear();
  // No text at all gives an empty list, not {1}; KeyFromSequence relies on this to tell a bare
  // "[P" from "[1P".
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(';', start);
    std::string_view field = text.substr(start, end == std::string_view::npos ? end : end - start);
    int value = 1;
    if (!field.empty()) {
      auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
      // Fails on a number too large for int, and on a field such as "5x", where parsing stops
      // before the field's end.
      if (ec != std::errc() || ptr != field.data() + field.size()) return false;
    }
    out.push_back(value);
    if (end == std::string_view::npos) return true;
    // After a trailing separator start equals the text's size, so the next round reads one more
    // empty field: "5;" gives {5, 1}.
    start = end + 1;
  }
}

}  // namespace

// From 1 to 0x7E the character is its own key code, control codes included. That covers ESC too,
// which is why feedCharacter tests for 27 before calling this.
std::optional<KeyCode> KeyFromCharacter(char32_t c) {
  if (c == 0 || c > 0x7F) return std::nullopt;
  if (c == 0x7F) return Key::Backspace;  // what most terminals send for Backspace
  return KeyCode(c);
}

std::optional<KeyCode> KeyFromCursesKey(int code, std::string_view name) {
  constexpr KeyCode S = Key::ShiftBit;
  switch (code) {
    case KEY_UP: return Key::Up;
    case KEY_DOWN: return Key::Down;
    case KEY_LEFT: return Key::Left;
    case KEY_RIGHT: return Key::Right;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return Key::Home;
    case KEY_END: case KEY_C1: case KEY_SELECT: return Key::End;
    case KEY_PPAGE: case KEY_A3: return Key::PageUp;
    case KEY_NPAGE: case KEY_C3: return Key::PageDown;
    case KEY_IC: return Key::Insert;
    case KEY_DC: return Key::Delete;
    case KEY_BACKSPACE: return Key::Backspace;
    case KEY_ENTER: return Key::Enter;
    case KEY_BTAB: return Key::ShiftTab;
    case KEY_SR: return KeyCode(Key::Up | S);
    case KEY_SF: return KeyCode(Key::Down | S);
    case KEY_SLEFT: return KeyCode(Key::Left | S);
    case KEY_SRIGHT: return KeyCode(Key::Right | S);
    case KEY_SHOME: return KeyCode(Key::Home | S);
    case KEY_SEND: return KeyCode(Key::End | S);
    case KEY_SPREVIOUS: return KeyCode(Key::PageUp | S);
    case KEY_SNEXT: return KeyCode(Key::PageDown | S);
    case KEY_SIC: return KeyCode(Key::Insert | S);
    case KEY_SDC: return KeyCode(Key::Delete | S);
    default: break;
  }
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // terminfo numbers modified function keys in groups of twelve:
    // plain, Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
    int n = code - KEY_F(0) - 1;
    constexpr int groupModifier[6] = {1, 2, 5, 6, 3, 4};
    // KEY_F(29) gives n = 28: remainder 4 is F5 and group 2 is modifier 5, so Ctrl+F5. The limit
    // of 63 gives n = 62 and group 5, the last entry of the table.
    return Mods(FunctionKey(n % 12 + 1), groupModifier[n / 12]);
  }
  // Codes above KEY_MAX are handed out at run time, so only the name can identify the key.
  if (code > KEY_MAX) {
    // The terminal's own names for modified keys: "kUP5" is Ctrl+Up, the
    // digit being xterm's modifier number.
    struct Named { std::string_view prefix; KeyCode key; };
    constexpr Named names[] = {
        {"kUP", Key::Up},     {"kDN", Key::Down},    {"kLFT", Key::Left},     {"kRIT", Key::Right},
        {"kHOM", Key::Home},  {"kEND", Key::End},    {"kIC", Key::Insert},    {"kDC", Key::Delete},
        {"kNXT", Key::PageDown}, {"kPRV", Key::PageUp}};
    for (const Named& n : names) {
      // The length must be the prefix plus one character, so "kUP" without a digit or with two
      // does not match.
      if (name.size() == n.prefix.size() + 1 && name.substr(0, n.prefix.size()) == n.prefix) {
        char digit = name.back();
        if (digit >= '2' && digit <= '9') return Mods(n.key, digit - '0');
      }
    }
  }
  return std::nullopt;
}

// The last character selects the key and the text between it and the first holds the parameters.
// "[1;3S" gives {1, 3} and 'S', so F4 with modifier 3, Alt.
std::optional<KeyCode> KeyFromSequence(std::string_view body) {
  if (body.size() < 2 || (body[0] != '[' && body[0] != 'O')) return std::nullopt;
  bool csi = body[0] == '[';
  char final = body.back();
  std::vector<int> params;
  if (!ParseParams(body.substr(1, body.size() - 2), params)) return std::nullopt;
  // CSI 1;3S carries the modifier second; SS3 forms like O5P carry it alone.
  int modifier = params.size() >= 2 ? params[1] : (!csi && params.size() == 1 ? params[0] : 1);

  if (csi && final == '~') {
    if (params.empty()) return std::nullopt;
    KeyCode key = 0;
    switch (params[0]) {
      case 1: case 7: key = Key::Home; break;
      case 2: key = Key::Insert; break;
      case 3: key = Key::Delete; break;
      case 4: case 8: key = Key::End; break;
      case 5: key = Key::PageUp; break;
      case 6: key = Key::PageDown; break;
      // The numbers skip 16 and 22, so each run subtracts one more than the run before: 15 is F5,
      // 17 is F6, 21 is F10 and 23 is F11.
      case 11: case 12: case 13: case 14: case 15: key = FunctionKey(params[0] - 10); break;
      case 17: case 18: case 19: case 20: case 21: key = FunctionKey(params[0] - 11); break;
      case 23: case 24: key = FunctionKey(params[0] - 12); break;
      default: return std::nullopt;
    }
    return Mods(key, modifier);
  }
  if (csi && params.size() > 2) return std::nullopt;
  switch (final) {
    case 'A': return Mods(Key::Up, modifier);
    case 'B': return Mods(Key::Down, modifier);
    case 'C': return Mods(Key::Right, modifier);
    case 'D': return Mods(Key::Left, modifier);
    case 'H': return Mods(Key::Home, modifier);
    case 'F': return Mods(Key::End, modifier);
    case 'P': case 'Q': case 'R': case 'S':
      // Bare CSI P..S are editing functions, not keys.
      if (csi && params.empty()) return std::nullopt;
      return Mods(FunctionKey(final - 'P' + 1), modifier);
    case 'Z': return csi ? std::optional<KeyCode>(Key::ShiftTab) : std::nullopt;
    default: break;
  }
  if (!csi) {  // the numeric keypad in application mode
    if (final == 'M') return Key::Enter;
    if (final >= 'p' && final <= 'y') return KeyCode('0' + (final - 'p'));
    // The two strings pair up by position: 'j' is '*', 'k' is '+' and 'X' is '='. They must stay
    // equally long, since the index found in one is used in the other.
    constexpr std::string_view from = "jklmnoX", to = "*+,-./=";
    std::size_t at = from.find(final);
    if (at != std::string_view::npos) return KeyCode(to[at]);
  }
  return std::nullopt;
}

void KeyDecoder::emitKey(KeyCode key) { out.push_back({InputEvent::KeyPress, key, {}}); }

void KeyDecoder::emitMouse(MouseEvent::Action action, int button, int column, int row) {
  InputEvent event{InputEvent::Mouse, 0, {}};
  event.mouse = {action, button, column, row};
  out.push_back(event);
}

// Takes one character and advances the state by at most one sequence step. An ESC produces no
// event by itself; the next character, an ncurses key or flush() decides its meaning.
void KeyDecoder::feedCharacter(char32_t c) {
  switch (state) {
    case Idle:
      if (c == 27) {
        state = AfterEsc;
        alt = false;
        body.clear();
      } else if (auto key = KeyFromCharacter(c)) {
        emitKey(*key);
      } else if (c >= 0xA0 && c <= 0x10FFFF) {
        // Codes 0x80 to 0x9F match no branch here and are dropped.
        out.push_back({InputEvent::KeyPress, 0, {}, c});  // text beyond ASCII
      }
      return;

    case AfterEsc:
      if (c == 27) {
        if (alt) emitKey(Key::Esc);  // three ESCs: the first was a key
        // The earlier ESC is only remembered: before a sequence it becomes Alt, otherwise it is
        // emitted as a separate Esc.
        alt = true;
        return;
      }
      // ESC O may also be Alt+O typed by hand; only the pause that leads to flush() tells them
      // apart.
      if (c == '[' || c == 'O') {
        body = char(c);
        state = Sequence;
        return;
      }
      state = Idle;
      if (alt) emitKey(Key::Esc);  // ESC ESC x: Esc, then Alt+x
      alt = false;
      if (IsLetter(c)) emitKey(Key::Alt(char(c)));
      else if (c >= '0' && c <= '9') emitKey(Key::AltDigit(int(c - '0')));
      // Alt with any other character has no key code.
      return;

    case Sequence:
      if (c == 27) {  // a new ESC breaks the unfinished sequence
        state = AfterEsc;
        alt = false;
        body.clear();
        return;
      }
      if (c < 0x20 || c >= 0x7F) {  // not part of any sequence: drop it, take c alone
        state = Idle;
        alt = false;
        // With the state already Idle this recurses just once. A carriage return inside a broken
        // sequence therefore still counts as a key.
        feedCharacter(c);
        return;
      }
      // This test and the next must precede the final byte test below, because 'M' and '[' lie in
      // its range and would end the sequence too early. SGR reports also end in 'M', but their
      // body is longer than "[" by then.
      if (body == "[" && c == 'M') {  // X10 mouse: three bytes follow
        body += char(c);
        state = X10Mouse;
        return;
      }
      if (body == "[" && c == '[') {  // the Linux console's F1..F5: ESC [ [ A..E
        state = LinuxFunction;
        return;
      }
      body += char(c);
      // Characters 0x20 to 0x3F, such as digits, ';', '?' and '<', only extend the body.
      if (c >= 0x40 && c <= 0x7E) {
        finishSequence();
      } else if (body.size() > 64) {  // longer than any key or answer (xterm's attributes: 35)
        state = Idle;
        alt = false;
      }
      return;

    case X10Mouse:
      // A character that does not fit a byte is stored as 0, which falls below the offset in
      // decodeX10Mouse() and so discards the whole report.
      body += char(c < 0x100 ? c : 0);
      if (body.size() == 5) decodeX10Mouse();
      return;

    case LinuxFunction:
      state = Idle;
      if (c >= 'A' && c <= 'E') emitKey(Mods(FunctionKey(int(c - 'A') + 1), alt ? 3 : 1));
      alt = false;
      return;
  }
}

// An ncurses key is complete by itself, so any sequence still being collected is given up.
void KeyDecoder::feedCursesKey(int code, std::string_view name) {
  std::optional<KeyCode> key = KeyFromCursesKey(code, name);
  if (state == AfterEsc) {
    // ESC before a function key is how many terminals send Alt with it.
    if (alt) emitKey(Key::Esc);
    if (key && (*key & Key::Extended)) emitKey(KeyCode(*key | Key::AltBit));
  } else if (key) {
    emitKey(*key);
  }
  state = Idle;
  alt = false;
}

void KeyDecoder::feedCursesMouse(std::uint32_t bstate, int column, int row) {
  static_assert(sizeof(mmask_t) <= sizeof(std::uint32_t));
  // The wheel arrives as buttons 4 and 5 and leaves heldButton alone, so scrolling does not end a
  // drag.
  if (bstate & BUTTON4_PRESSED) emitMouse(MouseEvent::WheelUp, 0, column, row);
  if (bstate & BUTTON5_PRESSED) emitMouse(MouseEvent::WheelDown, 0, column, row);
  const std::uint32_t pressed[3] = {BUTTON1_PRESSED, BUTTON2_PRESSED, BUTTON3_PRESSED};
  const std::uint32_t released[3] = {BUTTON1_RELEASED, BUTTON2_RELEASED, BUTTON3_RELEASED};
  const std::uint32_t clicked[3] = {BUTTON1_CLICKED, BUTTON2_CLICKED, BUTTON3_CLICKED};
  if (bstate & REPORT_MOUSE_POSITION) {
    // Motion drags only while a press seen here is held: some terminals
    // (rxvt-unicode) report motion without a button as button 1's.
    if (heldButton) emitMouse(MouseEvent::Drag, heldButton, column, row);
    else emitMouse(MouseEvent::Move, 0, column, row);
    return;
  }
  for (int b = 0; b < 3; ++b) {
    // A click is press and release in one report: both ifs run, in that order, and heldButton ends
    // at 0.
    if (bstate & (pressed[b] | clicked[b])) {
      emitMouse(MouseEvent::Press, b + 1, column, row);
      heldButton = b + 1;
    }
    if (bstate & (released[b] | clicked[b])) {
      emitMouse(MouseEvent::Release, b + 1, column, row);
      // Only the held button's release ends the drag: after pressing 1 and then 3, releasing 1
      // leaves 3 held.
      if (heldButton == b + 1) heldButton = 0;
    }
  }
}

void KeyDecoder::flush() {
  if (state == AfterEsc) {
    if (alt) emitKey(Key::Esc);
    emitKey(Key::Esc);
  } else if (state == Sequence && body == "O") {
    emitKey(Key::Alt('O'));  // ESC O alone was Alt+O
  }
  // Other unfinished states are dropped without an event. heldButton is kept, since a pause in the
  // input does not mean the button was let go.
  state = Idle;
  alt = false;
  body.clear();
}

std::vector<InputEvent> KeyDecoder::take() {
  std::vector<InputEvent> events;
  // The swap hands over the events and leaves out empty, so each event is delivered once.
  events.swap(out);
  return events;
}

std::vector<std::string> KeyDecoder::takeReplies() {
  std::vector<std::string> taken;
  taken.swap(replies);
  return taken;
}

void KeyDecoder::finishSequence() {
  const bool attributes = body.size() >= 3 && body[0] == '[' && body[1] == '?' && body.back() == 'c';
  const bool windowReport = body.size() >= 3 && body[0] == '[' && body[1] >= '0' && body[1] <= '9' &&
                            body.back() == 't';
  if (attributes || windowReport) {
    // body is stored without its ESC, which is put back here.
    replies.push_back("\x1b" + body);
  } else if (body.size() >= 2 && body[0] == '[' && body[1] == '<' &&
             (body.back() == 'M' || body.back() == 'm')) {
    decodeSgrMouse();
  } else if (std::optional<KeyCode> key = KeyFromSequence(body)) {
    KeyCode code = *key;
    // ESC ESC [ A becomes Alt+Up this way. Keypad characters lack the Extended bit and stay as
    // they are.
    if (alt && (code & Key::Extended)) code |= Key::AltBit;
    emitKey(code);
  }
  // Reached from every branch, so an unknown sequence is swallowed whole. The reset must come last
  // because decodeSgrMouse() still reads body.
  state = Idle;
  alt = false;
  body.clear();
}

// A mouse report's button byte: low two bits the button (3 = released, for
// X10), 32 motion, 64 wheel.
static void DecodeButtonByte(int code, bool release, int& heldButton,
                             const std::function<void(MouseEvent::Action, int)>& emit) {
  int low = code & 3;
  // Wheel codes come first because their low bits give a direction, not a button: 64 is up, 65 is
  // down, and 66 and 67 emit nothing.
  if (code & 64) {
    if (low == 0) emit(MouseEvent::WheelUp, 0);
    else if (low == 1) emit(MouseEvent::WheelDown, 0);
    return;
  }
  if (code & 32) {
    // Motion drags only while a press seen here is held: rxvt-unicode
    // reports motion without a button as button 1's.
    if (heldButton) emit(MouseEvent::Drag, heldButton);
    else emit(MouseEvent::Move, 0);
    return;
  }
  if (release || low == 3) {
    // An X10 release does not name its button, so the held one is used, or button 1 if no press
    // was seen.
    int button = low == 3 ? (heldButton ? heldButton : 1) : low + 1;
    emit(MouseEvent::Release, button);
    heldButton = 0;
  } else {
    emit(MouseEvent::Press, low + 1);
    heldButton = low + 1;
  }
}

void KeyDecoder::decodeSgrMouse() {
  std::vector<int> params;
  bool release = body.back() == 'm';
  // Cuts off "[<" and the final letter: "[<0;12;5M" leaves "0;12;5", a press of button 1 at column
  // 11, row 4 counted from 0.
  if (!ParseParams(std::string_view(body).substr(2, body.size() - 3), params) || params.size() != 3)
    return;
  int column = params[1] - 1, row = params[2] - 1;
  DecodeButtonByte(params[0], release, heldButton,
                   [&](MouseEvent::Action action, int button) {
                     emitMouse(action, button, column, row);
                   });
}

void KeyDecoder::decodeX10Mouse() {
  // Each byte is sent with 32 added, and positions also count from 1, hence 33 below. Bytes 32,
  // 43, 37 mean button 1 pressed at column 10, row 4. The casts keep bytes from 0x80 up from
  // turning negative.
  int code = (unsigned char)body[2] - 32;
  int column = (unsigned char)body[3] - 33, row = (unsigned char)body[4] - 33;
  // This path bypasses finishSequence(), so it resets the state itself, after the values are read
  // from body and before a bad report returns.
  state = Idle;
  alt = false;
  body.clear();
  if (code < 0 || column < 0 || row < 0) return;
  DecodeButtonByte(code, false, heldButton,
                   [&](MouseEvent::Action action, int button) {
                     emitMouse(action, button, column, row);
                   });
}
