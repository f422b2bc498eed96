// One byte over the serial link cable: the same two lines on the modem
// control register (comBase + 4, DTR line A, RTS line B) and the modem status
// register (comBase + 6, DSR line A, CTS line B). The UART itself is unused.
#pragma once

#include <cstdint>

// LinkAbort = 1 afterwards: a key press cut the byte short; the lines are
// left released (modem control register 3).
void SendSerialByte(std::uint8_t b);

// The byte received, least significant bit first; 0 when cut short by a key.
std::uint8_t ReceiveSerialByte();
