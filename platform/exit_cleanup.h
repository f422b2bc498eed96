// Files the program must not leave behind even when a signal ends it (the
// socket files of listening virtual links). The list lives in fixed buffers
// so that a signal handler can walk it.
#pragma once

#include <string>

// Registers a file to remove if a signal ends the program; a path too long
// for the list, or a full list, is not registered (the next start then
// finds a stale socket, which it replaces).
void RemoveFileOnSignalExit(const std::string& path);
// The file was removed the ordinary way.
void ForgetFileOnSignalExit(const std::string& path);
// Removes every registered file now. Safe inside a signal handler.
void RemoveFilesOnSignalExit();
