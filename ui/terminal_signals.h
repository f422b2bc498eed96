// Gives the terminal back on every way out of the program: normal exit
// (atexit), SIGTERM, SIGHUP, SIGINT and SIGQUIT from outside, and crashes.
// The handlers only release the link lines (signal_lines.h), write prepared
// bytes and restore the saved termios, which is safe inside a signal
// handler, then end the program the way the signal would have. SIGTSTP from outside gives the terminal back while
// stopped and takes it again on SIGCONT.
#pragma once

#include <termios.h>

#include <string_view>

// While the display is taken: the terminal's file descriptor, its termios
// before and during the program, the bytes that leave the program's screen
// (mouse off, cursor on, main screen, ...) and those that take it again.
void ArmTerminalRestore(int fd, const termios& original, const termios& running,
                        std::string_view leaveBytes, std::string_view enterBytes);
// The display was given back the ordinary way.
void DisarmTerminalRestore();
// Restores the terminal now if it is armed (and disarms). Safe in a signal
// handler.
void RestoreTerminalNow();
// False once an exit path has given the terminal back.
bool TerminalRestoreArmed();
// True once after the program was stopped and continued: the screen must
// be drawn anew.
bool TakeTerminalResumed();
