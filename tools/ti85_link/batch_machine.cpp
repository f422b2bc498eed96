#include "tools/ti85_link/batch_machine.h"

namespace {
volatile std::sig_atomic_t caught = 0;

void NoteSignal(int signal) { caught = signal; }
}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

int StopSignal() { return caught; }

void BatchMachine::setTimeout(std::chrono::milliseconds silence) {
  limit = silence;
  lastChange = Clock::now();
  expired = false;
}

std::uint8_t BatchMachine::portRead(std::uint16_t port) {
  const std::uint8_t value = host.portRead(port);
  auto [seen, first] = lastRead.try_emplace(port, value);
  if (!first && seen->second != value) {
    seen->second = value;
    lastChange = Clock::now();
  }
  return value;
}

bool BatchMachine::keyWaiting() {
  if (caught != 0) return true;
  if (limit.count() > 0 && Clock::now() - lastChange > limit) expired = true;
  return expired;
}

KeyCode BatchMachine::readKey() {
  // The key stays "pressed": every later wait of the same job ends at once
  // too, as the job is over.
  return Key::Esc;
}
