#include "platform/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The reason the first flush of the run failed, if one did.
int FirstFlushError = 0;

}  // namespace

void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 && !FirstFlushError) FirstFlushError = errno ? errno : EIO;
}

bool CloseStandardOutput(const char* program) {
  // std::cout writes through stdout: its flush is stdout's.
  errno = 0;
  std::cout.flush();
  int error = std::cout.fail() ? errno : 0;
  // A write that failed during the run left the stream's error flag; the
  // bytes it kept are tried once more, for the system's reason.
  const bool failedBefore = std::cout.fail() || std::ferror(stdout);
  std::clearerr(stdout);
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (!flushed && !error) error = errno;
  if (FirstFlushError) error = FirstFlushError;
  std::string reason;
  if (error) {
    reason = std::strerror(error);
  } else if (failedBefore || !flushed) {
    reason = "a write to it failed";
  }
  errno = 0;
  // A standard output closed before the program ran fails to close again
  // even when nothing was written to it; that is no loss.
  if (std::fclose(stdout) != 0 && reason.empty() && errno != EBADF) reason = std::strerror(errno ? errno : EIO);
  if (reason.empty()) return true;
  std::fprintf(stderr, "%s: can't write the standard output: %s\n", program, reason.c_str());
  return false;
}
