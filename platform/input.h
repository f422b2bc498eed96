// The program's one input queue. The terminal backend (or a test) puts key,
// mouse and resize events in; the UI kit's event loop and the machine
// layer's KeyWaiting/ReadKey both take from it, so no key is ever lost
// between a transfer's abort poll and the kit.
#pragma once

#include <functional>
#include <optional>

#include "platform/keys.h"

struct MouseEvent {
  enum Action { Press, Release, Drag, Move, WheelUp, WheelDown };
  Action action = Press;
  int button = 1;  // 1 left, 2 middle, 3 right
  int column = 0;  // screen cell, from 0
  int row = 0;
};

struct InputEvent {
  enum Kind { KeyPress, Mouse, Resize };
  Kind kind = KeyPress;
  KeyCode key = 0;
  MouseEvent mouse{};
  // A typed character outside ASCII (é, ß, 漢), which has no key code:
  // key is then 0. Plain ASCII characters come as their key code.
  char32_t character = 0;
};

// Appends an event to the queue.
void PushInput(const InputEvent& event);
inline void PushKey(KeyCode key) { PushInput({InputEvent::KeyPress, key, {}}); }
// A typed character: ASCII as its key code, anything else as a character.
inline void PushCharacter(char32_t c) {
  if (c < 0x80) PushKey(KeyCode(c));
  else PushInput({InputEvent::KeyPress, 0, {}, c});
}

// The source that fills the queue: called with how long it may wait for new
// input (0 = only look, negative = until something arrives). The terminal
// backend installs one; without one the queue only holds what was pushed.
void SetInputPump(std::function<void(int timeoutMs)> pump);

// Asks the pump for more input (waiting up to timeoutMs) and reports whether
// the queue holds anything.
bool WaitInput(int timeoutMs);

// Removes and returns the oldest event, if any. Does not pump.
std::optional<InputEvent> TakeInput();

// True when a key event is queued (looks at the terminal first, never waits).
bool KeyQueued();

// Removes the oldest key event, leaving other events queued; none if no key.
std::optional<KeyCode> TakeQueuedKey();

// Removes the oldest mouse button press, leaving other events queued; false
// if none is queued. Does not pump.
bool TakeMousePress();

// Drops everything queued (tests start clean).
void ClearInput();
