// Files the program must not leave behind even when a signal ends it (the
// socket files of listening virtual links). The list lives in fixed buffers
// so that a signal handler can walk it.
#pragma once

#include <string>

// Registers a file to remove if a signal ends the program. Every path the
// system can make a file under fits; only a full list (more files at once
// than any run makes) leaves one unregistered.
void RemoveFileOnSignalExit(const std::string& path);
// The file was removed the ordinary way.
void ForgetFileOnSignalExit(const std::string& path);
// Removes every registered file now. Safe inside a signal handler.
void RemoveFilesOnSignalExit();
