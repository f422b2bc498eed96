#include "link/serial.h"

#include "link/wait_lines.h"
#include "link/port_select.h"
#include "platform/machine.h"

// The serial sender waits for both lines at each step: its own pull shows on
// the status register as well as the receiver's answer. A key that breaks a
// wait off releases the line this end pulled, as on the parallel cable.
void SendSerialByte(std::uint8_t b) {
  const std::uint16_t control = std::uint16_t(LinkPort.comBase + 4);
  const std::uint16_t status = std::uint16_t(LinkPort.comBase + 6);
  for (int bit = 0; bit < 8; ++bit, b >>= 1) {
    PortWrite(control, (b & 1) ? 2 : 1);
    if (!WaitLines(status, LineWait::BothLow)) return PortWrite(control, 3);
    PortWrite(control, 3);
    if (!WaitLines(status, LineWait::BothHigh)) return;
  }
}

std::uint8_t ReceiveSerialByte() {
  const std::uint16_t control = std::uint16_t(LinkPort.comBase + 4);
  const std::uint16_t status = std::uint16_t(LinkPort.comBase + 6);
  std::uint8_t value = 0;
  std::uint8_t mask = 1;
  for (int bit = 0; bit < 8; ++bit, mask = std::uint8_t(mask << 1)) {
    std::optional<std::uint8_t> lines = WaitLines(status, LineWait::AnyLow);
    if (!lines) return 0;
    if (*lines == LineBits::B) {  // only line A low: a 1 bit, answered on B
      value = std::uint8_t(value + mask);
      PortWrite(control, 1);
    } else {  // line B low, or both low: a 0 bit, answered on A
      PortWrite(control, 2);
    }
    if (!WaitLines(status, *lines == LineBits::B ? LineWait::AHigh : LineWait::BHigh)) {
      PortWrite(control, 3);  // the answer is withdrawn: the lines are left idle
      return 0;
    }
    PortWrite(control, 3);
  }
  return value;
}
