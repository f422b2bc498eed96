/*
 * Ends link waits on a key or a time limit, both reported through LinkAbort. LinkWaitExpired
 * measures a single wait from the value LinkWaitStart gave, and a job from its last byte.
 * AbortMessage then picks the text.
 */
#include "link/abort.h"

#include <algorithm>
#include <utility>

#include "link/silence.h"
#include "platform/machine.h"

int LinkAbort = 0;
bool LinkTimedOut = false;

namespace {
unsigned waitLimitMs = 0;
unsigned jobLimitMs = 0;
std::uint64_t jobLimitSetMs = 0;
std::string linkFailure;

bool Expire() {
  LinkAbort = 1;
  LinkTimedOut = true;
  return true;
}
}  // namespace

void SetLinkWaitLimit(unsigned ms) { waitLimitMs = ms; }

void SetLinkJobLimit(unsigned ms) {
  jobLimitMs = ms;
  jobLimitSetMs = NowMs();
  LinkTimedOut = false;
}

// The clock is asked only while a limit is set: without one a wait reads
// the status register and polls the keyboard, nothing else.
std::uint64_t LinkWaitStart() { return waitLimitMs ? NowMs() : 0; }

bool LinkWaitExpired(std::uint64_t start) {
  if (waitLimitMs == 0 && jobLimitMs == 0) return false;
  const std::uint64_t now = NowMs();
  if (waitLimitMs && now - start >= waitLimitMs) return Expire();
  // A 2000 ms job limit set at 1000, with a byte at 2500, expires at 4500.
  const std::uint64_t silentSince = std::max(jobLimitSetMs, LastLinkByteMs().value_or(0));
  if (jobLimitMs && now >= silentSince && now - silentSince >= jobLimitMs) return Expire();
  return false;
}

bool PollAbortKey() {
  CheckLinkSilence();
  if (KeyWaiting()) {
    ReadKey();
    LinkAbort = 1;
    return true;
  }
  // This also wipes the 1 Expire set, so poll the key before checking the limit.
  LinkAbort = 0;
  return false;
}

void SetLinkFailure(const std::string& why) { linkFailure = why; }

std::string AbortMessage(const std::string& keyMessage) {
  // Both reasons are taken before choosing, so an outranked link reason cannot surface later.
  const std::string device = TakePortFailure();
  const std::string link = std::exchange(linkFailure, std::string());
  if (!device.empty()) return device;
  return link.empty() ? keyMessage : link;
}
