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

bool BatchMachine::keyWaiting() { return caught != 0; }

KeyCode BatchMachine::readKey() {
  // The key stays "pressed": every later wait of the same job ends at once
  // too, as the job is over.
  return Key::Esc;
}
