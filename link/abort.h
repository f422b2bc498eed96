// The key-press abort of link operations and the waits that poll for it.
#pragma once

#include <cstdint>
#include <optional>

// 1 when a key press broke off a link operation, else 0.
extern int LinkAbort;

// Status register bits of both cables.
namespace LineBits {
constexpr std::uint8_t A = 0x20;  // line A, 1 = high
constexpr std::uint8_t B = 0x10;  // line B, 1 = high
constexpr std::uint8_t Both = A | B;
}  // namespace LineBits

// A key waiting is consumed and sets LinkAbort to 1 (result true: leave the
// byte operation); no key sets LinkAbort to 0.
bool PollAbortKey();

// What a wait with abort poll waits for, on bits 5 and 4 of a status register.
enum class LineWait { ALow, AHigh, BLow, BHigh, BothLow, BothHigh, AnyLow };

// Reads the status register until the condition holds, running PollAbortKey
// after each read that does not satisfy it. Gives the reading (AND 0x30) that
// ended the wait, or none when a key broke it off. No time limit.
std::optional<std::uint8_t> WaitLines(std::uint16_t statusPort, LineWait until);
