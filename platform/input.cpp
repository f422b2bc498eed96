/*
 * Holds pending events in arrival order and calls the installed pump only when what the caller
 * looks for is not queued yet; nothing here locks, so pushes and takes must not overlap across
 * threads.
 */
#include "platform/input.h"

#include <deque>

namespace {
std::deque<InputEvent> queue;
std::function<void(int)> pump;
}  // namespace

void PushInput(const InputEvent& event) { queue.push_back(event); }

void SetInputPump(std::function<void(int timeoutMs)> newPump) { pump = std::move(newPump); }

bool WaitInput(int timeoutMs) {
  // Any queued event skips the pump, so even a timeout of -1 returns at once; HostMachine::readKey
  // therefore drains the queue first.
  if (queue.empty() && pump) pump(timeoutMs);
  return !queue.empty();
}

std::optional<InputEvent> TakeInput() {
  if (queue.empty()) return std::nullopt;
  InputEvent event = queue.front();
  queue.pop_front();
  return event;
}

static bool HasKey() {
  for (const InputEvent& event : queue)
    if (event.kind == InputEvent::KeyPress) return true;
  return false;
}

bool KeyQueued() {
  if (!HasKey() && pump) pump(0);
  // Searches again, since the pump may have pushed only mouse or resize events.
  return HasKey();
}

bool TakeMousePress() {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->kind == InputEvent::Mouse && it->mouse.action == MouseEvent::Press) {
      queue.erase(it);
      return true;
    }
  }
  return false;
}

std::optional<KeyCode> TakeQueuedKey() {
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (it->kind == InputEvent::KeyPress) {
      // Copied first, because erase destroys the element.
      KeyCode key = it->key;
      queue.erase(it);
      return key;
    }
  }
  return std::nullopt;
}

void ClearInput() { queue.clear(); }
