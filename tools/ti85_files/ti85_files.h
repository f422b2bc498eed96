// The ti85-files command line: info, check, group, ungroup, show, picture,
// program, make, csv and unbackup over TI-85 variable files, built on the
// program's own format code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs one command; args excludes the program name. Exit status: 0 done
// (for check and info: every file good), 1 a file was bad or nothing was
// written, 2 wrong usage.
int RunTi85Files(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage lines, for a command's usage error.
const char* Ti85FilesUsage();

// A variable's name made into a file name: bytes other than letters, digits,
// '_' and '-' become '_', a leading '-' too; an empty name is "unnamed".
std::string SafeFileName(const std::string& name);
