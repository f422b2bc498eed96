#include "platform/phase_times.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
int OpenPhaseFile() {
  const char* path = std::getenv("TESSARO_PHASES");
  if (!path || !*path) return -1;
  return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}
}  // namespace

void NotePhase(const char* name) {
  static const int fd = OpenPhaseFile();
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[128];
  const int length = std::snprintf(line, sizeof line, "%lld.%09ld %s\n", static_cast<long long>(now.tv_sec),
                                   now.tv_nsec, name);
  // One write a line, so that notes of a program and of its children stay whole.
  if (length > 0) (void)!::write(fd, line, std::size_t(length) < sizeof line ? std::size_t(length) : sizeof line - 1);
}
