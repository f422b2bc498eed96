#include "ui/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/exit_cleanup.h"
#include "platform/signal_lines.h"

namespace {

// Everything the handlers touch is plain data set up before they can run.
volatile sig_atomic_t armed = 0;
volatile sig_atomic_t resumed = 0;
int ttyFd = -1;
termios originalMode{};
termios runningMode{};
char leaveBuffer[1024];
std::size_t leaveLength = 0;
char enterBuffer[1024];
std::size_t enterLength = 0;
bool installed = false;

void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(ttyFd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // a hung-up terminal takes nothing more
    }
    bytes += written;
    length -= std::size_t(written);
  }
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnTerminate(int sig) {
  // The calculator first: a line left pulled hangs it until it times out.
  ReleaseLinesNow();
  RestoreTerminalNow();
  RemoveFilesOnSignalExit();
  signal(sig, SIG_DFL);
  Unblock(sig);
  raise(sig);
  _exit(128 + sig);
}

void OnStop(int);

enum Over { AnyHandler, UnlessIgnored, OnlyDefault };

void Install(int sig, void (*handler)(int), Over over, bool restart = true) {
  struct sigaction current{};
  sigaction(sig, nullptr, &current);
  if (over != AnyHandler && current.sa_handler == SIG_IGN) return;  // nohup keeps its choice
  if (over == OnlyDefault && current.sa_handler != SIG_DFL) return;  // e.g. a sanitizer's own
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  sigaction(sig, &action, nullptr);
}

void OnStop(int) {
  int savedErrno = errno;
  bool wasArmed = armed;
  RestoreTerminalNow();
  signal(SIGTSTP, SIG_DFL);
  Unblock(SIGTSTP);
  raise(SIGTSTP);  // stopped here until SIGCONT
  Install(SIGTSTP, OnStop, UnlessIgnored, false);
  if (wasArmed) {
    tcsetattr(ttyFd, TCSADRAIN, &runningMode);
    WriteAll(enterBuffer, enterLength);
    armed = 1;
    resumed = 1;
    raise(SIGWINCH);  // wakes the input pump, which redraws everything
  }
  errno = savedErrno;
}

void CopyBytes(std::string_view from, char* to, std::size_t capacity, std::size_t& length) {
  length = std::min(from.size(), capacity);
  std::memcpy(to, from.data(), length);
}

}  // namespace

void ArmTerminalRestore(int fd, const termios& original, const termios& running,
                        std::string_view leaveBytes, std::string_view enterBytes) {
  armed = 0;
  ttyFd = fd;
  originalMode = original;
  runningMode = running;
  CopyBytes(leaveBytes, leaveBuffer, sizeof leaveBuffer, leaveLength);
  CopyBytes(enterBytes, enterBuffer, sizeof enterBuffer, enterLength);
  if (!installed) {
    installed = true;
    std::atexit(RestoreTerminalNow);
    // SIGTERM and SIGINT from outside always end the program cleanly, even
    // where the keyboard's Ctrl+C is meant to be ignored: in raw mode that
    // key is just a key and never becomes a signal.
    for (int sig : {SIGTERM, SIGINT}) Install(sig, OnTerminate, AnyHandler);
    for (int sig : {SIGHUP, SIGQUIT}) Install(sig, OnTerminate, UnlessIgnored);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      Install(sig, OnTerminate, OnlyDefault);
    // Not restarted: the input pump's wait must end when the program is
    // continued, so that it redraws at once.
    Install(SIGTSTP, OnStop, UnlessIgnored, false);
  }
  armed = 1;
}

void DisarmTerminalRestore() { armed = 0; }

void RestoreTerminalNow() {
  if (!armed) return;
  armed = 0;
  int savedErrno = errno;
  WriteAll(leaveBuffer, leaveLength);
  tcsetattr(ttyFd, TCSADRAIN, &originalMode);
  errno = savedErrno;
}

bool TerminalRestoreArmed() { return armed != 0; }

bool TakeTerminalResumed() {
  if (!resumed) return false;
  resumed = 0;
  return true;
}
