// Where the running program lives, for what was installed beside it: its
// help file, and the project's other programs that a message tells the user
// to start.
#pragma once

#include <string>

// The folder of the running program's executable, ending in '/'; empty
// where the system does not say.
std::string ProgramFolder();

// How a message names another of the project's programs (virtual-ti85) so
// that the user can start it: the bare name where the PATH finds the one
// beside the running program (an installed program) or finds one while none
// is beside it; the full path of the one beside it where the PATH does not
// lead there (a build tree); the bare name where neither has one.
// ownFolder is ProgramFolder(), searchPath a PATH value.
std::string ProgramCommand(const std::string& program, const std::string& ownFolder, const std::string& searchPath);
// The same for the running program and this process's PATH.
std::string ProgramCommand(const std::string& program);
