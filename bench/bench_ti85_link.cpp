// ti85-link against the virtual TI-85 at its real pace, run as a user runs
// it: the time from start to the first byte on the link, against a far end
// that greets as it takes the connection (as every real one does) and
// against one that stays silent; where the time of a screen job goes, from
// the marks the tool sets (TESSARO_PHASES) between the benchmark's start of
// the process and its end; the screen job (1042 bytes on the link) with and
// without --no-pause against TiLP's libticalcs2 on the fake parallel port
// where it is installed, and against the calculator's own time for those
// bytes; a string of 28,000 characters (about as large as a TI-85 holds)
// received and sent against the bound that its bits
// and the 1 ms pauses set. Every figure also gives the program's wake-ups
// (voluntary context switches: each sleep that ended) and CPU time.
// bench/README.md says where the time goes.
// Usage: bench_ti85_link [screen rounds] [string rounds] [busy workers]
//   defaults 11, 1, 0; the kinds of a round run in turn (interleaved), the
//   medians are printed; busy workers spin on as many cores meanwhile.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_tool_runs.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "ti85_vars/var_file.h"

namespace fs = std::filesystem;
using Clock = BenchClock;

namespace {

const std::string Tool = TESSARO_BINARY_DIR "/ti85-link";
const std::string Calculator = TESSARO_BINARY_DIR "/virtual-ti85";
const std::string TilpClient = TESSARO_BINARY_DIR "/bench/tilp-screen";
const std::string FakeDevices = TESSARO_FAKEDEV;
constexpr double BitSeconds = 60e-6;  // the virtual TI-85's default pace
constexpr double PauseSeconds = 1e-3;  // after each data byte, without --no-pause
// The calculator makes the first change of a byte half a bit after its last
// one, whether or not the PC is pausing meanwhile: each pause hides that
// much of the next byte's bits.
constexpr double PauseOverlapSeconds = BitSeconds / 2;

// Bytes on the link for a screen: the request (4), the calculator's
// acknowledge (4), the screen packet (4 + 1024 + 2) and the PC's
// acknowledge (4).
constexpr int ScreenLinkBytes = 4 + 4 + 1030 + 4;
constexpr int ScreenDataBytes = 1024;
// The big string either way: its header packet (4 + 7 + 2), acknowledge and
// clear to send (8), their acknowledge (4), the data packet (4 + the
// string's bytes + 2), its acknowledge (4), end of transmission (4) and its
// acknowledge (4). Pauses follow the data bytes of both packets; a receive
// also waits 200 ms for a next header after the end.
constexpr int BigLinkBytes = 13 + 8 + 4 + (4 + BigStringBytes + 2) + 4 + 4 + 4;
constexpr int BigDataBytes = 7 + BigStringBytes;
constexpr double ReceiveEndSeconds = 0.2;

double LinkSeconds(int bytes) { return bytes * 8 * BitSeconds; }

std::vector<std::string> Ports(const std::string& socket) { return {"TESSARO_PORTS=LPT1=virtual:" + socket}; }

// One run of a program: its time, wake-ups and CPU, and the calculator's CPU
// meanwhile.
struct Run {
  double seconds = -1;
  double wakeups = 0;
  double cpu = 0;
  double calculatorCpu = 0;
};

struct Figures {
  std::vector<double> seconds, wakeups, cpu, calculatorCpu;
  void add(const Run& run) {
    if (run.seconds < 0) return;
    seconds.push_back(run.seconds);
    wakeups.push_back(run.wakeups);
    cpu.push_back(run.cpu);
    calculatorCpu.push_back(run.calculatorCpu);
  }
};

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of a running process of ours.
double ProcessCpu(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t at = text.rfind(')');
  if (at == std::string::npos) return 0;
  std::vector<std::string> fields;
  std::size_t start = at + 2;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (fields.size() < 13) return 0;  // utime and stime are fields 14 and 15
  return (std::stod(fields[11]) + std::stod(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

// Runs a program to its end; while `during` (if given) runs beside it.
Run TimedRun(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
             const Folder& folder, const Process& calculator, const std::function<void()>& during = {}) {
  Run run;
  const double calculatorStart = ProcessCpu(calculator.id());
  const Clock::time_point start = Clock::now();
  Process tool(program, args, folder.dir.string(), env);
  if (during) during();
  const int status = tool.finish(600000);
  const double seconds = Since(start);
  run.calculatorCpu = ProcessCpu(calculator.id()) - calculatorStart;
  if (status != 0) {
    std::fprintf(stderr, "%s failed (%d): %s\n", program.c_str(), status, tool.err.c_str());
    return run;
  }
  run.seconds = seconds;
  run.wakeups = double(tool.usage.ru_nvcsw);
  run.cpu = CpuSeconds(tool.usage);
  return run;
}

std::unique_ptr<Process> StartCalculator(const Folder& folder, std::vector<std::string> args) {
  std::vector<std::string> all = {"--listen", folder.at("calc.sock"), "--control", folder.at("ctl.sock"),
                                  "--no-offer", "--quiet", "--timeout", "0"};
  all.insert(all.end(), args.begin(), args.end());
  auto calculator = std::make_unique<Process>(Calculator, all, folder.dir.string());
  for (int tries = 0; tries < 500 && ControlCommand(folder.at("ctl.sock"), "status").rfind("ok", 0) != 0; ++tries)
    poll(nullptr, 0, 10);
  return calculator;
}

// Processes that keep cores busy until they are let go.
struct BusyWorkers {
  std::vector<pid_t> pids;
  explicit BusyWorkers(int count) {
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        for (;;) asm volatile("");
      }
      if (pid > 0) pids.push_back(pid);
    }
  }
  ~BusyWorkers() {
    for (pid_t pid : pids) kill(pid, SIGKILL);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
  }
};

// What each step of the screen job does, by the mark at its end.
const std::map<std::string, std::string>& PhaseMeanings() {
  static const std::map<std::string, std::string> meanings = {
      {"main", "start of main: fork, exec, libraries, static objects"},
      {"port map", "the port map (TESSARO_PORTS)"},
      {"kit", "the kit's batch face"},
      {"port chosen", "port chosen, its device opened, line reset"},
      {"checks", "the -o file can be made (a trial file)"},
      {"port ready", "the far end's greeting, lines settled"},
      {"screen in", "the transfer: request to the PC's acknowledge"},
      {"written", "the file: the rest of its making (PNG encoded, written and flushed\n"
                  "                         while the acknowledge went out), then its name"},
      {"exit", "the job's end: its window and the trace closed"},
      {"end", "exit: destructors, the process torn down and reaped"},
  };
  return meanings;
}

void PrintRow(const char* name, const Figures& f, const std::string& ratios) {
  std::printf("  %-18s %7.4f s  %s  %7.0f  %6.3f s  %6.3f s\n", name, Median(f.seconds), ratios.c_str(),
              Median(f.wakeups), Median(f.cpu), Median(f.calculatorCpu));
}

std::string Ratio(double value, const char* format = "%6.3f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The median of the round by round ratios of a to b (rounds where both ran).
double PairedRatio(const std::vector<Run>& a, const std::vector<Run>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i].seconds > 0 && b[i].seconds > 0) ratios.push_back(a[i].seconds / b[i].seconds);
  return Median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const int bigRounds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1;
  const int busy = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Folder folder;
  const std::string startLoad = LoadAverage();
  std::string headline;
  std::printf("load average %s at the start, %d busy workers beside the runs\n", startLoad.c_str(), busy);
  BusyWorkers workers(busy);

  // From the start of the program to the first line it pulls: the screen
  // request's first bit, against a far end that greets as it takes the
  // connection, and against one that never does, which the tool waits for
  // up to 1 s to tell it from a far end that turns it away.
  for (bool greets : {true, false}) {
    std::vector<double> firstByte;
    for (int run = 0; run < (greets ? 11 : 3); ++run) {
      SilentFarEnd far(folder.at("far.sock"), greets);
      const Clock::time_point start = Clock::now();
      Process tool(Tool, {"screen", "-o", "x.png"}, folder.dir.string(), Ports(folder.at("far.sock")));
      if (far.waitForPull()) firstByte.push_back(Since(start));
      tool.signal(SIGTERM);
      tool.finish();
      fs::remove(folder.at("far.sock"));
    }
    std::printf("%sstart to the first byte on the link, %s: %.2f ms (median of %zu, least %.2f)\n",
                greets ? "\n" : "", greets ? "the far end greets" : "a far end that never greets",
                Median(firstByte) * 1000, firstByte.size(),
                firstByte.empty() ? -1 : *std::min_element(firstByte.begin(), firstByte.end()) * 1000);
  }

  const double calculatorScreen = LinkSeconds(ScreenLinkBytes);
  const double pausedScreen = calculatorScreen + ScreenDataBytes * (PauseSeconds - PauseOverlapSeconds);
  {
    auto calculator = StartCalculator(folder, {});
    std::vector<std::string> screen = {"screen", "-o", "lcd.png", "--force", "-q"};
    std::vector<std::string> screenNoPause = screen;
    screenNoPause.push_back("--no-pause");

    // Where the time of a --no-pause screen job goes: the steps between the
    // marks the tool sets, from the benchmark's start of the process to its
    // end, in runs of their own.
    {
      std::map<std::string, std::vector<double>> steps;
      std::vector<std::string> order;
      std::vector<double> fixed, totals;
      const std::string marksFile = folder.at("phases.txt");
      std::vector<std::string> env = Ports(folder.at("calc.sock"));
      env.push_back("TESSARO_PHASES=" + marksFile);
      for (int round = 0; round < rounds; ++round) {
        fs::remove(marksFile);
        const Clock::time_point start = Clock::now();
        Process tool(Tool, screenNoPause, folder.dir.string(), env);
        if (tool.finish(600000) != 0) continue;
        const double end = MonotonicSeconds(Clock::now());
        std::vector<std::pair<std::string, double>> marks = ReadPhases(marksFile);
        marks.emplace_back("end", end);
        double previous = MonotonicSeconds(start), outside = 0;
        for (const auto& [name, at] : marks) {
          if (!steps.count(name)) order.push_back(name);
          steps[name].push_back(at - previous);
          if (name != "screen in") outside += at - previous;
          previous = at;
        }
        fixed.push_back(outside);
        totals.push_back(end - MonotonicSeconds(start));
      }
      std::printf("\nwhere the time of a --no-pause screen job goes, %d runs (ms, median and least; each step\n"
                  "ends at the mark named):\n", rounds);
      for (const std::string& name : order) {
        const std::vector<double>& times = steps[name];
        auto meaning = PhaseMeanings().find(name);
        std::printf("  %-12s %8.2f %8.2f  %s\n", name.c_str(), Median(times) * 1000,
                    *std::min_element(times.begin(), times.end()) * 1000,
                    meaning == PhaseMeanings().end() ? "" : meaning->second.c_str());
      }
      if (steps.count("screen in"))
        std::printf("  the transfer against the calculator's own %.2f ms: %+.2f ms\n", calculatorScreen * 1000,
                    (Median(steps["screen in"]) - calculatorScreen) * 1000);
      std::printf("  outside the transfer: %.2f ms (least %.2f); the whole run %.2f ms, %.4fx the calculator's\n"
                  "  own time\n",
                  Median(fixed) * 1000, fixed.empty() ? -1 : *std::min_element(fixed.begin(), fixed.end()) * 1000,
                  Median(totals) * 1000, Median(totals) / calculatorScreen);
    }

    const bool tilp = fs::exists(TilpClient);
    std::printf("\nscreen job, %d bytes on the link; the virtual TI-85's own time for them at 60 us a bit: "
                "%.3f s,\nwith the 1 ms pauses (each hides half a bit) %.3f s. %d interleaved rounds, medians%s.\n",
                ScreenLinkBytes, calculatorScreen, pausedScreen, rounds,
                tilp ? "" : " (TiLP's libticalcs2 is not installed: no comparison with it)");
    std::vector<Run> tilpRuns, noPauseRuns, pauseRuns;
    const std::vector<std::string> tilpEnv = {"LD_PRELOAD=" + FakeDevices,
                                              "TESSARO_FAKE_DEVICES=/dev/parport0=virtual:" + folder.at("calc.sock")};
    for (int round = 0; round < rounds; ++round) {
      if (tilp) tilpRuns.push_back(TimedRun(TilpClient, {}, tilpEnv, folder, *calculator));
      noPauseRuns.push_back(TimedRun(Tool, screenNoPause, Ports(folder.at("calc.sock")), folder, *calculator));
      pauseRuns.push_back(TimedRun(Tool, screen, Ports(folder.at("calc.sock")), folder, *calculator));
    }
    Figures tilpFigures, noPause, pause;
    for (const Run& run : tilpRuns) tilpFigures.add(run);
    for (const Run& run : noPauseRuns) noPause.add(run);
    for (const Run& run : pauseRuns) pause.add(run);
    std::printf("  %-18s %9s  %6s  %6s  %7s  %8s  %8s\n", "", " time", "xTiLP", "xbound", "wake-ups", "CPU",
                "calc CPU");
    if (tilp)
      PrintRow("TiLP libticalcs2", tilpFigures,
               Ratio(1.0) + "  " + Ratio(Median(tilpFigures.seconds) / calculatorScreen));
    const std::string none = "     -";
    PrintRow("--no-pause", noPause,
             (tilp ? Ratio(PairedRatio(noPauseRuns, tilpRuns)) : none) + "  " +
                 Ratio(Median(noPause.seconds) / calculatorScreen));
    PrintRow("1 ms pause", pause,
             (tilp ? Ratio(PairedRatio(pauseRuns, tilpRuns)) : none) + "  " +
                 Ratio(Median(pause.seconds) / pausedScreen));
    std::printf("  (xTiLP: median of the rounds' ratios; xbound: against the calculator's own time, with the\n"
                "  pauses for the pausing job; calc CPU: the virtual TI-85's CPU during the run)\n");
    headline = "the --no-pause screen job: " + Ratio(Median(noPause.seconds) / calculatorScreen, "%.4f") +
               "x the calculator's own time" +
               (tilp ? ", " + Ratio(PairedRatio(noPauseRuns, tilpRuns), "%.4f") + "x TiLP (median of " +
                           std::to_string(rounds) + " rounds' ratios)"
                     : "");
  }

  // The big string from the calculator, and back to it.
  if (bigRounds > 0) {
    const std::string big = folder.at("big.85s");
    WriteWholeFile(big, BigString());
    std::vector<std::string> calculatorArgs = {"--send", big};
    calculatorArgs.insert(calculatorArgs.end(), BigStringMemory.begin(), BigStringMemory.end());
    auto calculator = StartCalculator(folder, calculatorArgs);
    const double bits = LinkSeconds(BigLinkBytes);
    const double receiveBound = bits + BigDataBytes * (PauseSeconds - PauseOverlapSeconds) + ReceiveEndSeconds;
    const double sendBound = bits + BigDataBytes * (PauseSeconds - PauseOverlapSeconds);
    std::printf("\na string of %d characters, %d bytes on the link: the calculator's own time for them %.2f s;\n"
                "with the pauses (each hides half a bit) the bound is %.2f s to receive, %.2f s to send. Medians "
                "of %d.\n",
                BigStringCharacters, BigLinkBytes, bits, receiveBound, sendBound, bigRounds);
    std::printf("  %-12s %9s  %6s  %7s  %9s  %6s  %7s\n", "", "receive", "xbound", "wake-ups", "send", "xbound",
                "wake-ups");
    for (bool pause : {true, false}) {
      std::vector<std::string> receive = {"receive", "-o", "got.85s", "--force", "-q"};
      std::vector<std::string> send = {"send", big, "-q"};
      if (!pause) {
        receive.push_back("--no-pause");
        send.push_back("--no-pause");
      }
      Figures received, sent;
      for (int round = 0; round < bigRounds; ++round) {
        received.add(TimedRun(Tool, receive, Ports(folder.at("calc.sock")), folder, *calculator,
                              [&] { ControlCommand(folder.at("ctl.sock"), "send"); }));
        sent.add(TimedRun(Tool, send, Ports(folder.at("calc.sock")), folder, *calculator));
      }
      const double receiveAgainst = pause ? receiveBound : bits + ReceiveEndSeconds;
      const double sendAgainst = pause ? sendBound : bits;
      std::printf("  %-12s %7.2f s  %6.3f  %7.0f  %7.2f s  %6.3f  %7.0f\n", pause ? "1 ms pause" : "--no-pause",
                  Median(received.seconds), Median(received.seconds) / receiveAgainst, Median(received.wakeups),
                  Median(sent.seconds), Median(sent.seconds) / sendAgainst, Median(sent.wakeups));
    }
    std::printf("  (--no-pause against the calculator's own time, with the receive's 200 ms at its end)\n");
  }
  std::printf("\n%s; load average %s at the start, %s at the end, %d busy workers\n", headline.c_str(),
              startLoad.c_str(), LoadAverage().c_str(), busy);
  return 0;
}
