// The steps the ti85-files commands share: a file read and checked, a file
// written whole or not at all, and the files a run writes named uniquely.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ti85_vars/var_file.h"

// A file read and checked, or why it could not be.
struct Loaded {
  bool good = false;
  bool unreadable = false;  // the system could not read it (then reason says why)
  VarFileCheck check;
  std::string reason;  // one line, for a bad file
  std::string looks;   // which of the two checks passed, and bytes after the end
  std::string after;   // "12 bytes after the end", or "" when the file ends at its checksum
};

Loaded Load(const std::string& path);

// The exit status for a file that is not good: FileFailed when it could not
// be read, else Bad.
int FailureStatus(const Loaded& loaded);

// "PATH: bad, REASON (LOOKS)\n"
std::string BadLine(const std::string& path, const Loaded& loaded);

// A name as it can be shown on a terminal: other bytes as \xNN.
std::string Printable(const std::string& name);

// Writes a file whole or not at all. An existing one is replaced only when
// overwrite is set (a link in its place is replaced, not followed). A false
// return is an exit status of FileFailed.
bool WriteNewFile(const std::filesystem::path& path, const Bytes& bytes, bool overwrite, std::string& why);

// Whether one of the files a command would write is there already (then
// nothing is written at all), said on err.
bool AnyExists(const std::vector<std::filesystem::path>& targets, std::ostream& err);

// The file in dir of each variable: its name made safe plus its type's
// extension, made unique within the run (also for file systems that ignore
// case) by a counter: "A.85n", "a-2.85n".
std::vector<std::filesystem::path> UniqueTargets(const std::filesystem::path& dir,
                                                 const std::vector<VarFileEntry>& entries);

// Whether a file's name ends in this extension (".85g"), of either case.
bool HasExtension(const std::string& path, std::string_view extension);

// Whether a group is to be written under a name that isn't .85g; then that
// is said on err, with "nothing written" (an exit status of Bad).
bool RefusedGroupName(const std::string& path, std::ostream& err);

// Makes dir when it isn't there; false, said on err, when it can't be (an
// exit status of FileFailed, as for AnyExists).
bool MakeFolder(const std::filesystem::path& dir, std::ostream& err);
