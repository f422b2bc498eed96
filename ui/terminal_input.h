// Turns what ncurses reads from the terminal into the program's key codes
// and mouse events. ncurses decodes the sequences its terminfo entry knows;
// the rest (Alt+key sent as ESC+key, xterm-style modified keys the entry
// lacks, SGR and X10 mouse reports) arrives as characters after an ESC and
// is decoded here. Nothing in this file touches a terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

// How long the rest of an ESC sequence may take to arrive: short, so that
// Esc alone is prompt.
constexpr int EscapeDelayMs = 25;

// The key code of one character read from the terminal (ESC is the
// decoder's business); none for characters that make no key: NUL and
// anything outside ASCII.
std::optional<KeyCode> KeyFromCharacter(char32_t c);

// The key code of an ncurses function key. name is what keyname() gives
// for it; it identifies the terminal's own extended keys ("kUP5" is
// Ctrl+Up), whose codes differ from terminal to terminal.
std::optional<KeyCode> KeyFromCursesKey(int code, std::string_view name);

// The key codes of ESC-sequence bodies: "[1;3S" or "OP" (the text after
// ESC); none when the sequence names no key this program knows.
std::optional<KeyCode> KeyFromSequence(std::string_view body);

// Decodes the stream of characters and ncurses keys. Mouse positions come
// out in terminal cells; a held button turns motion into drags.
class KeyDecoder {
 public:
  // Characters beyond ASCII (from 0xA0) come out as text events.
  void feedCharacter(char32_t c);
  void feedCursesKey(int code, std::string_view name);
  // A mouse report from ncurses (getmouse's bstate and cell).
  void feedCursesMouse(std::uint32_t bstate, int column, int row);
  // No more input came in time: a lone ESC is the Esc key, an unfinished
  // sequence is dropped.
  void flush();
  // True while an ESC sequence waits for its next character.
  bool pending() const { return state != Idle; }
  // The events decoded so far, oldest first.
  std::vector<InputEvent> take();
  // The terminal's answers to questions the program asked, taken out of the
  // keys, each a whole sequence from its ESC: device attributes
  // ("ESC [ ? 64 ; 4 c") and window reports ("ESC [ 6 ; 20 ; 10 t").
  std::vector<std::string> takeReplies();

 private:
  enum State { Idle, AfterEsc, Sequence, X10Mouse, LinuxFunction };
  void emitKey(KeyCode key);
  void emitMouse(MouseEvent::Action action, int button, int column, int row);
  void finishSequence();
  void decodeSgrMouse();
  void decodeX10Mouse();

  State state = Idle;
  bool alt = false;      // an ESC before the sequence's own ESC (ESC ESC [ A)
  std::string body;      // the sequence after ESC
  int heldButton = 0;    // 0 none, else 1..3
  std::vector<InputEvent> out;
  std::vector<std::string> replies;
};
