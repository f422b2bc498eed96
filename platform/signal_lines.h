// Link lines that a signal ending the program must not leave pulled. Each
// open line device registers how its lines are put back to released with a
// single call on what it already holds open, so that a signal handler can do
// it: no allocation, no locks, one ioctl or port write per device.
#pragma once

#include <cstdint>

enum class LineRelease {
  ParallelData,  // ioctl(fd, PPWDATA, 3) on a claimed ppdev port
  ModemLines,    // ioctl(fd, TIOCMBIS, DTR | RTS) on a tty
  RawPort,       // outb(3, address) on a port the process has ioperm for
};

// Registers a device (its descriptor, or its drive register's address for
// RawPort); a full list registers nothing more.
void ReleaseLinesOnSignalExit(LineRelease how, int handle);
// The device was closed the ordinary way (its lines already released).
void ForgetLinesOnSignalExit(LineRelease how, int handle);
// Releases the lines of every registered device now. Safe inside a signal
// handler.
void ReleaseLinesNow();
