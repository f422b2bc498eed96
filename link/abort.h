// The key-press abort of link operations, and the message that ends a
// command broken off.
#pragma once

#include <string>

// 1 when a key press, or the port's device failing, broke off a link
// operation, else 0.
extern int LinkAbort;

// A key waiting is consumed and sets LinkAbort to 1 (result true: leave the
// byte operation); no key sets LinkAbort to 0.
bool PollAbortKey();

// What a link command says when a byte operation was broken off: the reason
// the port's device stopped working when that was the cause (taken, so that
// it is told once), else `keyMessage`.
std::string AbortMessage(const std::string& keyMessage = "User Abort!");
