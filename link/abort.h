// The key-press abort of link operations.
#pragma once

// 1 when a key press broke off a link operation, else 0.
extern int LinkAbort;

// A key waiting is consumed and sets LinkAbort to 1 (result true: leave the
// byte operation); no key sets LinkAbort to 0.
bool PollAbortKey();
