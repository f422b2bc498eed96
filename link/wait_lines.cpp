#include "link/wait_lines.h"

#include "link/abort.h"
#include "platform/machine.h"

namespace {
bool Holds(LineWait until, std::uint8_t lines) {
  switch (until) {
    case LineWait::ALow: return (lines & LineBits::A) == 0;
    case LineWait::AHigh: return (lines & LineBits::A) != 0;
    case LineWait::BLow: return (lines & LineBits::B) == 0;
    case LineWait::BHigh: return (lines & LineBits::B) != 0;
    case LineWait::BothLow: return lines == 0;
    case LineWait::BothHigh: return lines == LineBits::Both;
    case LineWait::AnyLow: return lines != LineBits::Both;
  }
  return false;
}
}  // namespace

std::optional<std::uint8_t> WaitLines(std::uint16_t statusPort, LineWait until) {
  const std::uint64_t start = LinkWaitStart();
  for (;;) {
    std::uint8_t lines = PortRead(statusPort) & LineBits::Both;
    if (Holds(until, lines)) return lines;
    // A device that stopped working never changes the lines again: give up
    // as a key press does (AbortMessage tells which it was).
    if (PortFailed()) {
      LinkAbort = 1;
      return std::nullopt;
    }
    if (PollAbortKey() || LinkWaitExpired(start)) return std::nullopt;
  }
}
