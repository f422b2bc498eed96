#include "link/parallel.h"

#include "link/wait_lines.h"
#include "link/port_select.h"
#include "platform/machine.h"

// Data register values: 3 releases both lines, 2 pulls line A, 1 pulls line B.
// A key that breaks a wait off releases the line this end pulled, so that an
// abort never leaves the cable held low.
void SendParallelByte(std::uint8_t b) {
  const std::uint16_t data = LinkPort.lptBase;
  const std::uint16_t status = std::uint16_t(data + 1);
  for (int bit = 0; bit < 8; ++bit, b >>= 1) {
    if (b & 1) {
      PortWrite(data, 2);
      if (!WaitLines(status, LineWait::BLow)) return PortWrite(data, 3);
      PortWrite(data, 3);
      if (!WaitLines(status, LineWait::BHigh)) return;
    } else {
      PortWrite(data, 1);
      if (!WaitLines(status, LineWait::ALow)) return PortWrite(data, 3);
      PortWrite(data, 3);
      if (!WaitLines(status, LineWait::AHigh)) return;
    }
  }
}

std::uint8_t ReceiveParallelByte() {
  const std::uint16_t data = LinkPort.lptBase;
  const std::uint16_t status = std::uint16_t(data + 1);
  std::uint8_t value = 0;
  for (int bit = 0; bit < 8; ++bit) {
    std::optional<std::uint8_t> lines = WaitLines(status, LineWait::AnyLow);
    if (!lines) return 0;
    value >>= 1;
    if (*lines == LineBits::B) {  // only line A low: a 1 bit, answered on B
      value |= 0x80;
      PortWrite(data, 1);
    } else {  // line B low, or both low: a 0 bit, answered on A
      PortWrite(data, 2);
    }
    if (!WaitLines(status, *lines == LineBits::B ? LineWait::AHigh : LineWait::BHigh)) {
      PortWrite(data, 3);  // the answer is withdrawn: the lines are left idle
      return 0;
    }
    PortWrite(data, 3);
  }
  return value;
}
