#include "link/cable.h"

#include <string>

#include "link/abort.h"
#include "link/link_ui.h"
#include "link/parallel.h"
#include "link/port_select.h"
#include "link/quiet_line.h"
#include "link/silence.h"
#include "link/serial.h"
#include "platform/link_lines.h"
#include "platform/machine.h"

namespace {
// Far more changes than a calculator left alone for hours leaves behind.
constexpr int MaxSettleReads = 1'000'000;

// A byte cable's wait for room or for a byte goes in slices this long, with
// the key-press abort polled in between.
constexpr unsigned ByteWaitMs = 5;

// Runs one byte transfer of the chosen byte cable until it is done, a key
// breaks it off, or the cable fails: the operation then ends as a key press
// would end it, and AbortMessage gives the cable's reason. The key is looked
// at after every byte as well as in every wait: a cable that keeps up with
// the calculator moves a whole packet without a single wait. A key also
// drops what the cable still holds: bytes of a packet already handed over
// would otherwise reach the calculator, which would store a variable the
// user saw aborted.
template <typename Transfer>
bool AwaitCable(Transfer transfer) {
  const std::uint64_t start = LinkWaitStart();
  for (;;) {
    const CableByte result = transfer();
    if (result == CableByte::Failed) {
      LinkAbort = 1;
      return false;
    }
    if (PollAbortKey() || (result == CableByte::Waiting && LinkWaitExpired(start))) {
      DiscardCableQueues(LinkPort.comBase);
      return false;
    }
    if (result == CableByte::Done) return true;
  }
}
}  // namespace

bool ByteCableChosen() { return LinkPort.cableKind == CableKind::Serial && IsByteCable(LinkPort.comBase); }

namespace {
void SendChosenByte(std::uint8_t b) {
  if (ByteCableChosen())
    AwaitCable([b] { return SendCableByte(LinkPort.comBase, b, ByteWaitMs); });
  else if (LinkPort.cableKind == CableKind::Serial)
    SendSerialByte(b);
  else
    SendParallelByte(b);
}

std::uint8_t ReceiveChosenByte() {
  if (ByteCableChosen()) {
    std::uint8_t byte = 0;
    return AwaitCable([&byte] { return ReceiveCableByte(LinkPort.comBase, byte, ByteWaitMs); }) ? byte : 0;
  }
  return LinkPort.cableKind == CableKind::Serial ? ReceiveSerialByte() : ReceiveParallelByte();
}
}  // namespace

// A byte cut short leaves the calculator in the middle of an exchange.
void SendByte(std::uint8_t b) {
  SendChosenByte(b);
  if (LinkAbort == 0) {
    LinkByteMoved();
  } else {
    NoteLinkBrokenOff();
  }
}

std::uint8_t ReceiveByte() {
  const std::uint8_t byte = ReceiveChosenByte();
  if (LinkAbort == 0) {
    LinkByteMoved();
  } else {
    NoteLinkBrokenOff();
  }
  return byte;
}

void ResetLine() {
  if (LinkPort.cableKind == CableKind::Parallel) {
    if (LinkPort.lptCount == 0) {
      ShowLinkError("No LPT ports present!");
      return;
    }
    PortWrite(LinkPort.lptBase, 3);
  } else {
    PortWrite(std::uint16_t(LinkPort.comBase + 4), 3);
  }
}

bool CheckLinkPort() {
  const std::uint16_t base = ChosenPortBase();
  if (base == 0) return false;
  if (std::string why = OpenPort(base); !why.empty()) {
    ShowLinkError(why);
    return false;
  }
  if (std::string warning = TakePortError(base); !warning.empty()) ShowLinkError(warning);
  return true;
}

bool LinkPortReady() {
  // Without any port the bases are 0; no link operation may drive address 0.
  if ((LinkPort.lptCount == 0 && LinkPort.comCount == 0) || ChosenPortBase() == 0) {
    ShowLinkError("No LPT or COM ports present!");
    return false;
  }
  // A device that cannot be used now fails the command at once, with its
  // reason; the next command tries it again.
  if (!CheckLinkPort()) return false;
  // A byte cable's device sorts the bytes that came in before the command
  // itself, as the port is checked: only it knows when each one arrived.
  if (!ByteCableChosen()) SettledLines(ChosenStatusPort());
  return true;
}

std::uint16_t ChosenStatusPort() {
  return std::uint16_t(ChosenPortBase() + (LinkPort.cableKind == CableKind::Serial ? 6 : 1));
}

std::uint8_t SettledLines(std::uint16_t statusPort) {
  std::uint8_t lines = PortRead(statusPort) & LineBits::Both;
  for (int read = 0; read < MaxSettleReads; ++read) {
    const std::uint8_t now = PortRead(statusPort) & LineBits::Both;
    if (now == lines) break;
    lines = now;
  }
  return lines;
}
