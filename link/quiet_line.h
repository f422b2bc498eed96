// A calculator cut off in the middle of a transfer goes on with it until
// its own give-up, after about 1.5 s without an answer: it holds the bit it
// is sending, or waits for the next bit of a packet it receives. A command
// that talks over it garbles both ends (each takes the other's bits for an
// answer), so a command waits for the line to fall quiet first.
#pragma once

#include <string>

#include "link/silence.h"

// How long a TI-85 waits for the other end before it gives a transfer up.
inline constexpr unsigned CalculatorGiveUpMs = 1500;
// By then a calculator left in an exchange has surely given it up: the
// give-up with a margin for a slow calculator clock.
inline constexpr unsigned FarEndDoneMs = CalculatorGiveUpMs + 500;
// The longest a command waits for a quiet line; after that it goes on.
inline constexpr unsigned QuietLineLimitMs = CalculatorGiveUpMs + 1000;
// A byte cable shows no line state, and the device's open dropped what had
// come in: a calculator still sending what another process broke off shows
// only by its next byte. It sends them a millisecond or so apart, and a USB
// serial adapter hands them on in bursts up to 16 ms apart, so the first
// look on a byte cable waits this long for one.
inline constexpr unsigned ByteCableLookMs = 40;

// An exchange was left in the middle (a key, a time limit or the device
// broke a byte off, or a packet was refused): when bytes moved just before,
// the calculator may still be in it, possibly receiving, where the lines
// show nothing. The next command waits for its give-up.
void NoteLinkBrokenOff();
// The link layer gives an exchange up in the middle (a packet no TI-85
// sends, one damaged again and again): `why` for AbortMessage to tell, and
// the note above, since the calculator is still in it.
void GiveUpExchange(const std::string& why);

// Forgets what the times above were measured from (the last byte moved, an
// exchange broken off), for a machine whose clock starts anew: a test's.
void ForgetLinkHistory();

// Asked by a command just before its first packet. Waits, at most
// QuietLineLimitMs, until an exchange broken off here has run out, and,
// when the PC speaks first, until nothing is under way on the line: no line
// held low, or on a byte cable no byte arriving for FarEndDoneMs (the
// calculator may wait for an answer to what it sent; those bytes are
// dropped). When the calculator speaks first, a line held now may be its
// offer, and is left to the command. Costs one look when the line is quiet
// (on a byte cable, a wait of ByteCableLookMs).
// False when a key or a time limit broke the wait off (LinkAbort = 1).
bool AwaitQuietLine(LinkOpener opener);
