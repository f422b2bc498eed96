// The key-press abort of link operations, and the message that ends a
// command broken off.
#pragma once

#include <cstdint>
#include <string>

// 1 when a key press, or the port's device failing, broke off a link
// operation, else 0.
extern int LinkAbort;

// A key waiting is consumed and sets LinkAbort to 1 (result true: leave the
// byte operation); no key sets LinkAbort to 0.
bool PollAbortKey();

// A limit on each single wait of a byte operation (for one line change, or
// for a byte cable's byte): a wait that lasts longer ends as a key press
// does, with LinkAbort = 1 and LinkTimedOut = true. 0, the default, waits
// until a key is pressed, as the program's commands do.
void SetLinkWaitLimit(unsigned ms);
extern bool LinkTimedOut;

// For the waits themselves: the moment a wait starts, and whether it has
// now lasted past the limit (which then sets LinkAbort and LinkTimedOut).
std::uint64_t LinkWaitStart();
bool LinkWaitExpired(std::uint64_t start);

// What a link command says when a byte operation was broken off: the reason
// the port's device stopped working when that was the cause (taken, so that
// it is told once), else `keyMessage`.
std::string AbortMessage(const std::string& keyMessage = "User Abort!");
