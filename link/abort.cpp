#include "link/abort.h"

#include "link/silence.h"
#include "platform/machine.h"

int LinkAbort = 0;
bool LinkTimedOut = false;

namespace {
unsigned waitLimitMs = 0;
}

void SetLinkWaitLimit(unsigned ms) { waitLimitMs = ms; }

// The clock is asked only while a limit is set: without one a wait reads
// the status register and polls the keyboard, nothing else.
std::uint64_t LinkWaitStart() { return waitLimitMs ? NowMs() : 0; }

bool LinkWaitExpired(std::uint64_t start) {
  if (waitLimitMs == 0 || NowMs() - start < waitLimitMs) return false;
  LinkAbort = 1;
  LinkTimedOut = true;
  return true;
}

bool PollAbortKey() {
  CheckLinkSilence();
  if (KeyWaiting()) {
    ReadKey();
    LinkAbort = 1;
    return true;
  }
  LinkAbort = 0;
  return false;
}

std::string AbortMessage(const std::string& keyMessage) {
  std::string failure = TakePortFailure();
  return failure.empty() ? keyMessage : failure;
}
