// The full-screen program's start and exit, run as a user runs it on a
// built tree: tessaro in a pseudo-terminal that this benchmark plays, with
// the virtual TI-85 on LPT1. From the marks the program sets
// (TESSARO_PHASES): the start to the main window (goal under 50 ms), against
// a terminal that answers the picture questions as xterm does and against
// one that never answers; and the exit, from Alt+X (the Exit button's key,
// which needs no wait for a lone Esc) to the process's end.
// Usage: bench_program_start [runs]   default 21.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_tool_runs.h"
#include "tests/support/child_process.h"

namespace {

const std::string Program = TESSARO_BINARY_DIR "/tessaro";
const std::string Calculator = TESSARO_BINARY_DIR "/virtual-ti85";
// What xterm answers to the device attributes (no sixel).
constexpr const char* XtermAnswer = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";

// The marks by name; a name set twice keeps its first time.
std::map<std::string, double> ReadMarks(const std::string& path) {
  std::map<std::string, double> marks;
  for (const auto& [name, at] : ReadPhases(path)) marks.try_emplace(name, at);
  return marks;
}

// Everything the program wrote until it is quiet for quietMs, or until the
// text shows; false when the terminal closed.
bool ReadUntil(int master, std::string& written, const std::string& text, int quietMs) {
  while (text.empty() || written.find(text) == std::string::npos) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, quietMs) <= 0) return text.empty();
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) return false;
    written.append(buffer, std::size_t(got));
  }
  return true;
}

struct Times {
  std::vector<double> toMain, toPortMap, toTerminal, toWindow, exitLoop, exitEnd;
};

// One start and exit; the steps in milliseconds go to times.
void StartAndExit(const Folder& folder, bool answers, Times& times) {
  const std::string marks = folder.at("marks.txt");
  std::remove(marks.c_str());
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 30;
  int master = -1;
  const BenchClock::time_point start = BenchClock::now();
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    unsetenv("TMUX");
    unsetenv("STY");
    setenv("TESSARO_PORTS", ("LPT1=virtual:" + folder.at("calc.sock")).c_str(), 1);
    setenv("TESSARO_PHASES", marks.c_str(), 1);
    execl(Program.c_str(), Program.c_str(), nullptr);
    _exit(127);
  }
  std::string written;
  ReadUntil(master, written, "\x1b[c", 5000);
  if (answers) (void)!write(master, XtermAnswer, std::string(XtermAnswer).size());
  // The main window is drawn once its mark is set; then the screen settles.
  for (int tries = 0; tries < 500 && !ReadMarks(marks).count("main window"); ++tries) ReadUntil(master, written, "", 10);
  ReadUntil(master, written, "", 50);
  const BenchClock::time_point exitAsked = BenchClock::now();
  (void)!write(master, "\x1bx", 2);
  while (ReadUntil(master, written, "\x01", 5000)) {
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double end = MonotonicSeconds(BenchClock::now());
  close(master);
  std::map<std::string, double> at = ReadMarks(marks);
  if (!at.count("main window") || !at.count("loop ended")) {
    std::fprintf(stderr, "tessaro set no marks (status %d)\n", status);
    return;
  }
  const double began = MonotonicSeconds(start);
  times.toMain.push_back((at["main"] - began) * 1000);
  times.toPortMap.push_back((at["port map"] - at["main"]) * 1000);
  times.toTerminal.push_back((at["terminal"] - at["port map"]) * 1000);
  times.toWindow.push_back((at["main window"] - began) * 1000);
  times.exitLoop.push_back((at["loop ended"] - MonotonicSeconds(exitAsked)) * 1000);
  times.exitEnd.push_back((end - at["loop ended"]) * 1000);
}

double Least(const std::vector<double>& values) {
  return values.empty() ? -1 : *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("load average %s at the start; %d runs each, ms (median and least)\n", LoadAverage().c_str(), runs);
  Folder folder;
  Process calculator(Calculator,
                     {"--listen", folder.at("calc.sock"), "--control", folder.at("ctl.sock"), "--no-offer", "--quiet",
                      "--timeout", "0"},
                     folder.dir.string());
  for (int tries = 0; tries < 500 && ControlCommand(folder.at("ctl.sock"), "status").rfind("ok", 0) != 0; ++tries)
    poll(nullptr, 0, 10);
  for (bool answers : {true, false}) {
    Times times;
    for (int run = 0; run < runs; ++run) StartAndExit(folder, answers, times);
    std::printf("\na terminal that %s:\n", answers ? "answers as xterm does" : "never answers the questions");
    auto row = [](const char* name, const std::vector<double>& values) {
      std::printf("  %-44s %7.2f %7.2f\n", name, Median(values), Least(values));
    };
    row("start to main: fork, exec, libraries, objects", times.toMain);
    row("the port map", times.toPortMap);
    row("the terminal taken, the questions asked", times.toTerminal);
    row("start to the main window drawn (goal < 50)", times.toWindow);
    row("Alt+X to the end of the event loop", times.exitLoop);
    row("the end of the loop to the process's end", times.exitEnd);
  }
  std::printf("\nload average %s at the end\n", LoadAverage().c_str());
  return 0;
}
