#include "platform/exit_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {
constexpr int Slots = 16;
// Room for the longest path the system takes in one call: any file that
// could be made fits.
constexpr std::size_t PathRoom = PATH_MAX;

struct Entry {
  std::atomic<bool> used{false};
  char path[PathRoom] = {};
};
Entry entries[Slots];
}  // namespace

void RemoveFileOnSignalExit(const std::string& path) {
  if (path.empty() || path.size() >= PathRoom) return;
  for (Entry& entry : entries) {
    if (entry.used.load()) continue;
    std::memcpy(entry.path, path.c_str(), path.size() + 1);
    entry.used.store(true);
    return;
  }
}

void ForgetFileOnSignalExit(const std::string& path) {
  for (Entry& entry : entries)
    if (entry.used.load() && path == entry.path) entry.used.store(false);
}

void RemoveFilesOnSignalExit() {
  for (Entry& entry : entries) {
    if (entry.used.exchange(false)) ::unlink(entry.path);
  }
}
