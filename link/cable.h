// The byte operations every caller uses, whichever cable is chosen, the
// line reset, and the one check the link commands make before they start.
// The link layer (link/) stands on the machine layer alone; what it shows
// the user goes through link_ui.h, which the shell does.
#pragma once

#include <cstdint>

// Send or receive one byte over the cable of LinkPort.cableKind; a byte
// cable (GrayLink, SilverLink) in the chosen COM slot moves it whole instead
// of the line handshake. LinkAbort = 1 afterwards means a key press cut the
// byte short, or the byte cable failed (AbortMessage then gives its reason;
// a receive gives 0).
void SendByte(std::uint8_t b);
std::uint8_t ReceiveByte();

// True when the chosen port is a COM slot holding a byte cable.
bool ByteCableChosen();

// Puts both lines of the chosen port to idle. On the parallel side without
// any LPT port it shows "No LPT ports present!" and writes nothing.
void ResetLine();

// A virtual cable keeps every change the far end made while nobody looked
// (a calculator's offer that was given up, its error signal) and shows them
// one per status read, so that a handshake misses no release. None of them
// is meant for a command that starts now: this reads the status register at
// that address until two readings agree, and gives those lines (LineBits).
std::uint8_t SettledLines(std::uint16_t statusPort);
// The status register of the chosen port's lines.
std::uint16_t ChosenStatusPort();

// Opens the chosen port's device if it is not open (again, after it failed)
// and tells the user why it cannot be used; true when it can. Also tells a
// warning its opening gave. The program's start and the port window's Close
// ask it, as every link command does through LinkPortReady.
bool CheckLinkPort();

// Asked by every link command before it talks to the calculator: false, after
// telling the user, when there is no port at all, or when the chosen port's
// device cannot be used now (could not be opened, stopped working, a virtual
// link with nobody at its far end). The next command tries the device again.
bool LinkPortReady();
