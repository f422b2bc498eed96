#include "platform/program_folder.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace {

bool IsProgram(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The program the shell would run for this name: the first folder of the
// PATH that holds it (an empty entry is the current folder); empty if none.
std::string OnPath(const std::string& program, const std::string& searchPath) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = searchPath.find(':', start);
    const std::string folder = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string path = (folder.empty() ? "." : folder) + "/" + program;
    if (IsProgram(path)) return path;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

}  // namespace

std::string ProgramFolder() {
  char exe[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return "";
  std::string folder(exe, std::size_t(length));
  folder.erase(folder.rfind('/') + 1);
  return folder;
}

std::string ProgramCommand(const std::string& program, const std::string& ownFolder, const std::string& searchPath) {
  const std::string beside = ownFolder.empty() ? "" : ownFolder + program;
  if (beside.empty() || !IsProgram(beside)) return program;
  const std::string found = OnPath(program, searchPath);
  std::error_code error;
  if (!found.empty() && std::filesystem::equivalent(found, beside, error)) return program;
  return beside;
}

std::string ProgramCommand(const std::string& program) {
  const char* path = std::getenv("PATH");
  return ProgramCommand(program, ProgramFolder(), path ? path : "");
}
