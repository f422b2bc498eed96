// Programs of the build run as a user runs them, for tests and benchmarks:
// their output in pipes, their exit status, and the control socket of the
// virtual TI-85.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A program started with its output in pipes; killed if the test ends early.
class Process {
 public:
  Process(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
          const std::vector<std::string>& environment = {}) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      if (chdir(folder.c_str()) != 0) _exit(126);
      for (const std::string& variable : environment) putenv(const_cast<char*>(variable.c_str()));
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
  }
  ~Process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (outFd >= 0) close(outFd);
    if (errFd >= 0) close(errFd);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Reads what is there or arrives within ms; false when nothing more came.
  bool readSome(int ms) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    if (poll(fds, 2, ms) <= 0) return false;
    bool got = false;
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, std::size_t(n));
        got = true;
      }
    }
    return got;
  }
  // Waits until stdout or stderr holds the text; false after ms without it.
  bool waitFor(const std::string& text, bool onStdout, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while ((onStdout ? out : err).find(text) == std::string::npos) {
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return false;
      readSome(left);
      if (exited()) {
        while (readSome(0)) {}
        return (onStdout ? out : err).find(text) != std::string::npos;
      }
    }
    return true;
  }
  // The exit status (128 + signal for a signal), or -1 after ms still running.
  int finish(int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!exited()) {
      const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) return -1;
      readSome(std::min(left, 50));
    }
    while (readSome(0)) {}
    return status;
  }
  void signal(int number) { kill(pid, number); }
  pid_t id() const { return pid; }

  std::string out, err;
  // What the program used (CPU, context switches), once it has ended.
  rusage usage{};

 private:
  bool exited() {
    if (pid <= 0) return true;
    int raw = 0;
    if (wait4(pid, &raw, WNOHANG, &usage) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    pid = 0;
    return true;
  }
  pid_t pid = -1;
  int outFd = -1, errFd = -1;
  int status = -1;
};

// One command line to a control socket and its answer line.
inline std::string ControlCommand(const std::string& path, const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
    close(fd);
    return "cannot connect";
  }
  std::string text = line + "\n";
  (void)!write(fd, text.data(), text.size());
  std::string answer;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') answer += c;
  close(fd);
  return answer;
}

// The far end of a virtual cable that never answers: it follows every
// byte the tool sends, so that a test can tell how the tool drives the lines.
// One that greets sends its drive (both lines released) as it takes the
// connection, as the virtual TI-85 and every far end that takes a PC does;
// one that does not leaves the tool to wait for that greeting.
struct SilentFarEnd {
  int listener = -1;
  int fd = -1;
  bool greets = false;
  bool a = true, b = true;  // the tool's drive of line A and B, true released
  bool pulled = false;      // the tool pulled a line at some time
  explicit SilentFarEnd(const std::string& path, bool greets = false) : greets(greets) {
    listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listener, 1);
  }
  ~SilentFarEnd() {
    if (fd >= 0) close(fd);
    close(listener);
  }
  // Takes one byte within ms; false when none came (or the tool hung up).
  bool follow(int ms) {
    if (fd < 0) {
      pollfd ready{listener, POLLIN, 0};
      if (poll(&ready, 1, ms) != 1) return false;
      fd = accept(listener, nullptr, nullptr);
      const std::uint8_t released = 0x07;  // lines A and B, level 1
      if (greets && fd >= 0) (void)!write(fd, &released, 1);
    }
    pollfd ready{fd, POLLIN, 0};
    std::uint8_t byte;
    if (poll(&ready, 1, ms) != 1 || read(fd, &byte, 1) != 1) return false;
    if (byte & 0x04) a = byte & 1;
    if (byte & 0x02) b = byte & 1;
    pulled = pulled || !a || !b;
    return true;
  }
  bool waitForPull() {
    while (!pulled)
      if (!follow(5000)) return false;
    return true;
  }
  // Every byte up to the tool's end.
  void followToTheEnd() {
    while (follow(5000)) {}
  }
};
