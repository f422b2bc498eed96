// The waits of the byte transfers: reading a cable's status register until
// its lines show a condition, with the key-press abort polled in between.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/link_lines.h"

// What a wait waits for, on the LineBits of a status register.
enum class LineWait { ALow, AHigh, BLow, BHigh, BothLow, BothHigh, AnyLow };

// Reads the status register until the condition holds, running PollAbortKey
// after each read that does not satisfy it. Gives the reading (AND
// LineBits::Both) that ended the wait, or none when a key broke it off or
// the port's device stopped working (LinkAbort = 1 then). No time limit
// unless SetLinkWaitLimit or SetLinkJobLimit set one.
std::optional<std::uint8_t> WaitLines(std::uint16_t statusPort, LineWait until);
