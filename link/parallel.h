// One byte over the parallel link cable: lines driven through the data
// register at lptBase, read back through the status register at lptBase + 1.
#pragma once

#include <cstdint>

// LinkAbort = 1 afterwards: a key press cut the byte short; the lines are
// left released (data register 3).
void SendParallelByte(std::uint8_t b);

// The byte received, least significant bit first; 0 when cut short by a key.
std::uint8_t ReceiveParallelByte();
