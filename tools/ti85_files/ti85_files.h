// The ti85-files command line: info, check, group, ungroup, show, picture,
// program, make, csv and unbackup over TI-85 variable files, built on the
// program's own format code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// The exit statuses, the same as ti85-link's for the same causes.
namespace FilesExit {
constexpr int Done = 0;        // for check and info: every file good
constexpr int Bad = 1;         // a file is bad, or what it holds can't be made into what was asked
constexpr int Usage = 2;
constexpr int FileFailed = 3;  // a file (or the standard output) could not be read or written
}  // namespace FilesExit

// Runs one command; args excludes the program name. The exit status.
int RunTi85Files(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage lines, for a command's usage error.
const char* Ti85FilesUsage();

// A variable's name made into a file name: bytes other than letters, digits,
// '_' and '-' become '_', a leading '-' too; an empty name is "unnamed".
std::string SafeFileName(const std::string& name);
