// ti85-link against the virtual TI-85 at its real pace, run as a user runs
// it: the time from start to the first byte on the link; the screen job
// (1042 bytes on the link) with and without --no-pause against TiLP's
// libticalcs2 on the fake parallel port where it is installed, and against
// the calculator's own time for those bytes; a 32 KiB variable received and
// sent against the bound that its bits and the 1 ms pauses set. Every figure
// also gives the program's wake-ups (voluntary context switches: each sleep
// that ended) and CPU time. bench/README.md says where the time goes.
// Usage: bench_ti85_link [screen rounds] [32 KiB rounds] [busy workers]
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
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_tool_runs.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "transfer/var_file.h"

namespace fs = std::filesystem;
using Clock = BenchClock;

namespace {

const std::string Tool = TESSARO_BINARY_DIR "/ti85-link";
const std::string Calculator = TESSARO_BINARY_DIR "/virtual-ti85";
const std::string TilpClient = TESSARO_BINARY_DIR "/bench/tilp-screen";
const std::string FakeDevices = TESSARO_FAKEDEV;
constexpr double BitSeconds = 60e-6;  // the virtual TI-85's default pace
constexpr double PauseSeconds = 1e-3;  // after each data byte, without --no-pause

// Bytes on the link for a screen: the request (4), the calculator's
// acknowledge (4), the screen packet (4 + 1024 + 2) and the PC's
// acknowledge (4).
constexpr int ScreenLinkBytes = 4 + 4 + 1030 + 4;
constexpr int ScreenDataBytes = 1024;
// One variable of 32 KiB named BIG either way: its header packet (4 + 7 +
// 2), acknowledge and clear to send (8), their acknowledge (4), the data
// packet (4 + 32768 + 2), its acknowledge (4), end of transmission (4) and
// its acknowledge (4). Pauses follow the data bytes of both packets; a
// receive also waits 200 ms for a next header after the end.
constexpr int BigLinkBytes = 13 + 8 + 4 + 32774 + 4 + 4 + 4;
constexpr int BigDataBytes = 7 + 32768;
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

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one;
}

void PrintRow(const char* name, const Figures& f, const std::string& ratios) {
  std::printf("  %-18s %7.3f s  %s  %7.0f  %6.3f s  %6.3f s\n", name, Median(f.seconds), ratios.c_str(),
              Median(f.wakeups), Median(f.cpu), Median(f.calculatorCpu));
}

std::string Ratio(double value, const char* format = "%6.2f") {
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
  std::printf("load average %s at the start, %d busy workers beside the runs\n", LoadAverage().c_str(), busy);
  BusyWorkers workers(busy);

  // From the start of the program to the first line it pulls: the screen
  // request's first bit, against a far end that only listens.
  {
    std::vector<double> firstByte;
    for (int run = 0; run < 5; ++run) {
      SilentFarEnd far(folder.at("far.sock"));
      const Clock::time_point start = Clock::now();
      Process tool(Tool, {"screen", "-o", "x.png"}, folder.dir.string(), Ports(folder.at("far.sock")));
      if (far.waitForPull()) firstByte.push_back(Since(start));
      tool.signal(SIGTERM);
      tool.finish();
      fs::remove(folder.at("far.sock"));
    }
    std::printf("\nstart to the first byte on the link: %.1f ms (median of %zu)\n", Median(firstByte) * 1000,
                firstByte.size());
  }

  const double calculatorScreen = LinkSeconds(ScreenLinkBytes);
  const double pausedScreen = calculatorScreen + ScreenDataBytes * PauseSeconds;
  {
    auto calculator = StartCalculator(folder, {});
    const bool tilp = fs::exists(TilpClient);
    std::printf("\nscreen job, %d bytes on the link; the virtual TI-85's own time for them at 60 us a bit: "
                "%.3f s,\nwith the 1 ms pauses %.3f s. %d interleaved rounds, medians%s.\n",
                ScreenLinkBytes, calculatorScreen, pausedScreen, rounds,
                tilp ? "" : " (TiLP's libticalcs2 is not installed: no comparison with it)");
    std::vector<Run> tilpRuns, noPauseRuns, pauseRuns;
    const std::vector<std::string> tilpEnv = {"LD_PRELOAD=" + FakeDevices,
                                              "TESSARO_FAKE_DEVICES=/dev/parport0=virtual:" + folder.at("calc.sock")};
    std::vector<std::string> screen = {"screen", "-o", "lcd.png", "--force", "-q"};
    std::vector<std::string> screenNoPause = screen;
    screenNoPause.push_back("--no-pause");
    for (int round = 0; round < rounds; ++round) {
      if (tilp) tilpRuns.push_back(TimedRun(TilpClient, {}, tilpEnv, folder, *calculator));
      noPauseRuns.push_back(TimedRun(Tool, screenNoPause, Ports(folder.at("calc.sock")), folder, *calculator));
      pauseRuns.push_back(TimedRun(Tool, screen, Ports(folder.at("calc.sock")), folder, *calculator));
    }
    Figures tilpFigures, noPause, pause;
    for (const Run& run : tilpRuns) tilpFigures.add(run);
    for (const Run& run : noPauseRuns) noPause.add(run);
    for (const Run& run : pauseRuns) pause.add(run);
    std::printf("  %-18s %9s  %6s  %6s  %7s  %8s  %8s\n", "", "time", "xTiLP", "xbound", "wake-ups", "CPU",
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
  }

  // A 32 KiB string from the calculator, and back to it.
  if (bigRounds > 0) {
    const std::string big = folder.at("big.85s");
    WriteWholeFile(big, BigString());
    auto calculator = StartCalculator(folder, {"--send", big, "--memory", "100000"});
    const double bits = LinkSeconds(BigLinkBytes);
    const double receiveBound = bits + BigDataBytes * PauseSeconds + ReceiveEndSeconds;
    const double sendBound = bits + BigDataBytes * PauseSeconds;
    std::printf("\n32 KiB variable, %d bytes on the link: the calculator's own time for them %.2f s; with the\n"
                "pauses the bound is %.2f s to receive, %.2f s to send. Medians of %d.\n",
                BigLinkBytes, bits, receiveBound, sendBound, bigRounds);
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
  return 0;
}
