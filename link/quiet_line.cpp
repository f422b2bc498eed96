#include "link/quiet_line.h"

#include <algorithm>
#include <optional>

#include "link/abort.h"
#include "link/cable.h"
#include "link/port_select.h"
#include "platform/link_lines.h"
#include "platform/machine.h"

namespace {
// The end of a broken-off exchange the calculator may still be in.
std::optional<std::uint64_t> brokenOffUntilMs;

// Both lines high for this long after the line was busy: a calculator that
// sends holds its next bit within microseconds of its last, and its error
// signal after a give-up lasts a fraction of this.
constexpr unsigned LineSettleMs = 2;

// Whether the far end is doing something now: a line low (read until it
// settles), or on a byte cable a byte that comes in within waitMs, which is
// dropped.
bool FarEndActive(unsigned waitMs) {
  if (ByteCableChosen()) {
    std::uint8_t byte = 0;
    return ReceiveCableByte(LinkPort.comBase, byte, waitMs) == CableByte::Done;
  }
  return SettledLines(ChosenStatusPort()) != LineBits::Both;
}
}  // namespace

void NoteLinkBrokenOff() {
  const std::optional<std::uint64_t> last = LastLinkByteMs();
  const std::uint64_t now = NowMs();
  if (last && now - *last < CalculatorGiveUpMs) brokenOffUntilMs = now + FarEndDoneMs;
}

void GiveUpExchange(const std::string& why) {
  SetLinkFailure(why);
  NoteLinkBrokenOff();
}

void ForgetLinkHistory() {
  ForgetLinkBytes();
  brokenOffUntilMs.reset();
}

bool AwaitQuietLine(LinkOpener opener) {
  const std::uint64_t start = NowMs();
  const std::uint64_t brokenOffUntil = brokenOffUntilMs.value_or(0);
  brokenOffUntilMs.reset();
  if (opener == LinkOpener::Calculator && brokenOffUntil <= start) return true;
  const std::uint64_t waitStart = LinkWaitStart();
  std::uint64_t quietFrom = std::max(start, brokenOffUntil);
  for (bool first = true;; first = false) {
    const bool active = FarEndActive(first ? ByteCableLookMs : 0);
    const std::uint64_t now = NowMs();
    if (active && opener == LinkOpener::Pc)
      quietFrom = std::max(quietFrom, now + (ByteCableChosen() ? FarEndDoneMs : LineSettleMs));
    if ((!active || opener == LinkOpener::Calculator) && now >= quietFrom) return true;
    if (now - start >= QuietLineLimitMs) return true;
    if (PollAbortKey() || LinkWaitExpired(waitStart)) return false;
    // Bytes still coming are read off at once; otherwise the line is looked
    // at again a moment later.
    if (!active || !ByteCableChosen()) DelayMs(1);
  }
}
