// The key-press abort of link operations, the time limits of their waits,
// and the message that ends a command broken off.
#pragma once

#include <cstdint>
#include <string>

// 1 when a key press, a time limit or the port's device failing broke off
// a link operation, else 0.
extern int LinkAbort;

// A key waiting is consumed and sets LinkAbort to 1 (result true: leave the
// byte operation); no key sets LinkAbort to 0.
bool PollAbortKey();

// A limit on each single wait of a byte operation (for one line change, or
// for a byte cable's byte): a wait that lasts longer ends as a key press
// does, with LinkAbort = 1 and LinkTimedOut = true. 0, the default, waits
// until a key is pressed, as the program's commands do.
void SetLinkWaitLimit(unsigned ms);
// A limit on the whole wait of a job: once no byte has moved over the cable
// for this long, counted from this call or from the last byte, every wait
// of every layer ends the same way, however it is sliced. Each call starts
// the count again and clears LinkTimedOut; 0, the default, sets none.
void SetLinkJobLimit(unsigned ms);
extern bool LinkTimedOut;

// For the waits themselves: the moment a wait starts, and whether it has
// now lasted past either limit (which then sets LinkAbort and LinkTimedOut).
std::uint64_t LinkWaitStart();
bool LinkWaitExpired(std::uint64_t start);

// Why the link layer itself gave an exchange up (a packet no TI-85 sends,
// a packet damaged again and again), for AbortMessage to tell once.
void SetLinkFailure(const std::string& why);

// What a link command says when a byte operation was broken off: the reason
// the port's device stopped working when that was the cause, else why the
// link layer gave up (each taken, so that it is told once), else
// `keyMessage`.
std::string AbortMessage(const std::string& keyMessage = "User Abort!");
