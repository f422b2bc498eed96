/*
 * Keeps a fixed table of link devices and, on request, puts the lines of each back to released
 * with at most one ioctl or port write. Devices enter the table and leave it by the same kind and
 * handle; the release walks it without allocating or locking, as a signal handler needs.
 */
#include "platform/signal_lines.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define TESSARO_HAVE_PORT_IO 1
#endif

namespace {
// Eight slots in the port map, and a little room for one being replaced.
constexpr int Slots = 12;

struct Entry {
  std::atomic<bool> used{false};
  LineRelease how = LineRelease::ParallelData;
  int handle = -1;
};
Entry entries[Slots];

void Release(const Entry& entry) {
  switch (entry.how) {
    case LineRelease::ParallelData: {
      unsigned char idle = 3;
      ::ioctl(entry.handle, PPWDATA, &idle);
      return;
    }
    case LineRelease::ModemLines: {
      int released = TIOCM_DTR | TIOCM_RTS;
      ::ioctl(entry.handle, TIOCMBIS, &released);
      return;
    }
    case LineRelease::RawPort:
#ifdef TESSARO_HAVE_PORT_IO
      ::outb(3, static_cast<std::uint16_t>(entry.handle));
#endif
      return;
  }
}
}  // namespace

void ReleaseLinesOnSignalExit(LineRelease how, int handle) {
  for (Entry& entry : entries) {
    if (entry.used.load()) continue;
    entry.how = how;
    entry.handle = handle;
    // Set last, so that a signal arriving midway never finds a used entry whose kind and handle
    // are still unwritten.
    entry.used.store(true);
    return;
  }
}

void ForgetLinesOnSignalExit(LineRelease how, int handle) {
  for (Entry& entry : entries)
    if (entry.used.load() && entry.how == how && entry.handle == handle) entry.used.store(false);
}

void ReleaseLinesNow() {
  // The interrupted code may be about to read errno, which a failing ioctl would overwrite.
  const int savedErrno = errno;
  for (Entry& entry : entries)
    if (entry.used.load()) Release(entry);
  errno = savedErrno;
}
