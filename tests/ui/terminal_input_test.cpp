// Key and mouse decoding of the terminal backend, without a terminal: the
// byte sequences terminals send, ncurses' own key codes, and the mouse.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/terminal_input.h"

namespace {

constexpr KeyCode Alt = Key::AltBit, Ctrl = Key::CtrlBit, Shift = Key::ShiftBit;

std::vector<KeyCode> Keys(KeyDecoder& decoder) {
  std::vector<KeyCode> keys;
  for (const InputEvent& event : decoder.take())
    if (event.kind == InputEvent::KeyPress) keys.push_back(event.key);
  return keys;
}

// Feeds the bytes as characters, then lets the escape delay pass.
std::vector<KeyCode> Decode(const std::string& bytes) {
  KeyDecoder decoder;
  for (unsigned char c : bytes) decoder.feedCharacter(c);
  decoder.flush();
  return Keys(decoder);
}

struct SequenceCase {
  const char* bytes;
  std::vector<KeyCode> keys;
};

TEST(TerminalInput, SequencesTerminalsSendBecomeTheirKeyCodes) {
  const SequenceCase cases[] = {
      // Alt+letter and Alt+digit as ESC + character
      {"\x1br", {Key::Alt('r')}},
      {"\x1bR", {Key::Alt('r')}},
      {"\x1b" "1", {Key::AltDigit(1)}},
      {"\x1b" "6", {Key::AltDigit(6)}},
      // Alt+F4 the xterm way, and with an ESC in front of plain F4
      {"\x1b[1;3S", {Key::AltF4}},
      {"\x1b\x1bOS", {Key::AltF4}},
      // function keys: SS3, CSI ~ and the Linux console's own
      {"\x1bOP", {Key::F1}},
      {"\x1b[11~", {Key::F1}},
      {"\x1b[[A", {Key::F1}},
      {"\x1b[21~", {Key::F10}},
      {"\x1b[1;2P", {KeyCode(Key::F1 | Shift)}},
      // cursor and editing keys in their common spellings
      {"\x1b[A", {Key::Up}},
      {"\x1bOB", {Key::Down}},
      {"\x1b[1;5C", {KeyCode(Key::Right | Ctrl)}},
      {"\x1b[1~", {Key::Home}},
      {"\x1b[H", {Key::Home}},
      {"\x1bOH", {Key::Home}},
      {"\x1b[7~", {Key::Home}},
      {"\x1b[4~", {Key::End}},
      {"\x1b[F", {Key::End}},
      {"\x1b[5~", {Key::PageUp}},
      {"\x1b[6~", {Key::PageDown}},
      {"\x1b[2~", {Key::Insert}},
      {"\x1b[3~", {Key::Delete}},
      {"\x1b[3;3~", {KeyCode(Key::Delete | Alt)}},
      {"\x1b[Z", {Key::ShiftTab}},
      {"\x1bOM", {Key::Enter}},
      // Esc alone once the delay has passed; two presses stay two
      {"\x1b", {Key::Esc}},
      {"\x1b\x1b", {Key::Esc, Key::Esc}},
      {"\x1b\x1bx", {Key::Esc, Key::Alt('x')}},
      // ESC O alone was Alt+O
      {"\x1bO", {Key::Alt('o')}},
      // unknown or broken sequences make no key and do not leak characters
      {"\x1b[99~", {}},
      {"\x1b[1;3;5;7A", {}},
      {"\x1b[", {}},
      {"\x1b[12", {}},
      {"\x1b-", {}},
      // a control character ends a broken sequence and counts itself
      {"\x1b[1\r", {Key::Enter}},
      // a new ESC starts over
      {"\x1b[1\x1br", {Key::Alt('r')}},
  };
  for (const SequenceCase& c : cases)
    EXPECT_EQ(Decode(c.bytes), c.keys) << "bytes: " << c.bytes + 1;
}

TEST(TerminalInput, CharactersAreTheirOwnCodes) {
  // Enter and Ctrl+J stay apart; DEL is Backspace; NUL makes no key, and
  // characters beyond ASCII come as text with no key code.
  EXPECT_EQ(Decode("aZ~ "), (std::vector<KeyCode>{'a', 'Z', '~', ' '}));
  EXPECT_EQ(Decode("\r\n\t\x01\x03\x11\x13\x16\x1a"),
            (std::vector<KeyCode>{13, 10, 9, 1, 3, 17, 19, 22, 26}));
  EXPECT_EQ(Decode(std::string("\x7f\b", 2)), (std::vector<KeyCode>{8, 8}));
  KeyDecoder decoder;
  for (char32_t c : {char32_t(0), U'é', char32_t(0x85), U'x', U'漢'}) decoder.feedCharacter(c);
  std::vector<std::pair<KeyCode, char32_t>> events;
  for (const InputEvent& event : decoder.take()) events.push_back({event.key, event.character});
  EXPECT_EQ(events, (std::vector<std::pair<KeyCode, char32_t>>{{0, U'é'}, {'x', 0}, {0, U'漢'}}));
}

TEST(TerminalInput, CursesKeysAndTheTerminalsExtendedNames) {
  struct Case {
    int code;
    const char* name;
    std::optional<KeyCode> key;
  };
  const Case cases[] = {
      {KEY_F(1), "KEY_F(1)", Key::F1},
      {KEY_F(10), "KEY_F(10)", Key::F10},
      {KEY_F(16), "KEY_F(16)", KeyCode(Key::F4 | Shift)},
      {KEY_F(28), "KEY_F(28)", KeyCode(Key::F4 | Ctrl)},
      {KEY_F(52), "KEY_F(52)", Key::AltF4},
      {KEY_BTAB, "KEY_BTAB", Key::ShiftTab},
      {KEY_UP, "KEY_UP", Key::Up},
      {KEY_HOME, "KEY_HOME", Key::Home},
      {KEY_FIND, "KEY_FIND", Key::Home},
      {KEY_SELECT, "KEY_SELECT", Key::End},
      {KEY_NPAGE, "KEY_NPAGE", Key::PageDown},
      {KEY_DC, "KEY_DC", Key::Delete},
      {KEY_BACKSPACE, "KEY_BACKSPACE", Key::Backspace},
      {KEY_ENTER, "KEY_ENTER", Key::Enter},
      {KEY_SR, "KEY_SR", KeyCode(Key::Up | Shift)},
      {KEY_MAX + 5, "kUP5", KeyCode(Key::Up | Ctrl)},
      {KEY_MAX + 6, "kDC3", KeyCode(Key::Delete | Alt)},
      {KEY_MAX + 7, "kRIT7", KeyCode(Key::Right | Ctrl | Alt)},
      {KEY_MAX + 8, "kxIN", std::nullopt},
      {KEY_MOUSE, "KEY_MOUSE", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyFromCursesKey(c.code, c.name), c.key) << c.name;

  // ESC before a function key is Alt with it.
  KeyDecoder decoder;
  decoder.feedCharacter(27);
  decoder.feedCursesKey(KEY_F(4), "KEY_F(4)");
  decoder.feedCharacter(27);
  decoder.feedCursesKey(KEY_BACKSPACE, "KEY_BACKSPACE");  // Alt+Backspace has no code
  decoder.feedCursesKey(KEY_UP, "KEY_UP");
  EXPECT_EQ(Keys(decoder), (std::vector<KeyCode>{Key::AltF4, Key::Up}));
}

std::vector<MouseEvent> Mice(KeyDecoder& decoder) {
  std::vector<MouseEvent> mice;
  for (const InputEvent& event : decoder.take())
    if (event.kind == InputEvent::Mouse) mice.push_back(event.mouse);
  return mice;
}

void ExpectMouse(const MouseEvent& m, MouseEvent::Action action, int button, int column, int row) {
  EXPECT_EQ(m.action, action);
  EXPECT_EQ(m.button, button);
  EXPECT_EQ(m.column, column);
  EXPECT_EQ(m.row, row);
}

TEST(TerminalInput, MouseReportsGivePressDragReleaseAndWheel) {
  // SGR reports (1-based cells), X10 reports, and ncurses' own events.
  KeyDecoder decoder;
  for (unsigned char c : std::string("\x1b[<0;11;6M\x1b[<32;12;6M\x1b[<0;12;7m\x1b[<35;3;3M"
                                     "\x1b[<65;1;1M\x1b[<2;5;5M\x1b[<2;5;5m"))
    decoder.feedCharacter(c);
  std::vector<MouseEvent> sgr = Mice(decoder);
  ASSERT_EQ(sgr.size(), 7u);
  ExpectMouse(sgr[0], MouseEvent::Press, 1, 10, 5);
  ExpectMouse(sgr[1], MouseEvent::Drag, 1, 11, 5);
  ExpectMouse(sgr[2], MouseEvent::Release, 1, 11, 6);
  ExpectMouse(sgr[3], MouseEvent::Move, 0, 2, 2);
  ExpectMouse(sgr[4], MouseEvent::WheelDown, 0, 0, 0);
  ExpectMouse(sgr[5], MouseEvent::Press, 3, 4, 4);
  ExpectMouse(sgr[6], MouseEvent::Release, 3, 4, 4);

  // X10: button byte, column and row each offset by 32 (cells from 1).
  for (unsigned char c : std::string("\x1b[M *&\x1b[M@+&\x1b[M#+&")) decoder.feedCharacter(c);
  std::vector<MouseEvent> x10 = Mice(decoder);
  ASSERT_EQ(x10.size(), 3u);
  ExpectMouse(x10[0], MouseEvent::Press, 1, 9, 5);
  ExpectMouse(x10[1], MouseEvent::Drag, 1, 10, 5);
  ExpectMouse(x10[2], MouseEvent::Release, 1, 10, 5);
  EXPECT_TRUE(Keys(decoder).empty());

  decoder.feedCursesMouse(BUTTON1_PRESSED, 4, 4);
  decoder.feedCursesMouse(REPORT_MOUSE_POSITION, 5, 4);
  decoder.feedCursesMouse(BUTTON1_RELEASED, 6, 4);
  decoder.feedCursesMouse(REPORT_MOUSE_POSITION, 7, 4);
  decoder.feedCursesMouse(BUTTON4_PRESSED, 7, 4);
  decoder.feedCursesMouse(BUTTON5_PRESSED, 7, 4);
  std::vector<MouseEvent> curses = Mice(decoder);
  ASSERT_EQ(curses.size(), 6u);
  ExpectMouse(curses[0], MouseEvent::Press, 1, 4, 4);
  ExpectMouse(curses[1], MouseEvent::Drag, 1, 5, 4);
  ExpectMouse(curses[2], MouseEvent::Release, 1, 6, 4);
  ExpectMouse(curses[3], MouseEvent::Move, 0, 7, 4);
  ExpectMouse(curses[4], MouseEvent::WheelUp, 0, 7, 4);
  ExpectMouse(curses[5], MouseEvent::WheelDown, 0, 7, 4);
}

// rxvt-unicode reports motion without a button as button 1's: without a
// press seen it is a move, in either report form, also after a click.
TEST(TerminalInput, MotionDragsOnlyWhileASeenPressIsHeld) {
  for (std::string reports : {"\x1b[<32;12;6M\x1b[<0;11;6M\x1b[<0;11;6m\x1b[<32;12;6M",
                              "\x1b[M@+&\x1b[M *&\x1b[M#*&\x1b[M@+&"}) {
    KeyDecoder decoder;
    for (unsigned char c : reports) decoder.feedCharacter(c);
    std::vector<MouseEvent> mice = Mice(decoder);
    ASSERT_EQ(mice.size(), 4u);
    EXPECT_EQ(mice[0].action, MouseEvent::Move);
    EXPECT_EQ(mice[1].action, MouseEvent::Press);
    EXPECT_EQ(mice[2].action, MouseEvent::Release);
    EXPECT_EQ(mice[3].action, MouseEvent::Move);
  }
}

}  // namespace
