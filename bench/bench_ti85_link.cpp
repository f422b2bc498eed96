// ti85-link against the virtual TI-85 at its real pace, run as a user runs
// it: the time from start to the first byte on the link, the whole screen
// job with and without --no-pause against the calculator's own time for the
// 1024 bytes, and a 32 KiB variable received and sent both ways.
// Usage: bench_ti85_link [runs]   (default 5 per figure; medians printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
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
constexpr double BitSeconds = 60e-6;  // the virtual TI-85's default pace

std::vector<std::string> Ports(const std::string& socket) { return {"TESSARO_PORTS=LPT1=virtual:" + socket}; }

// Runs the tool to its end; the seconds it took, or a negative number when
// it failed.
double TimedRun(const Folder& folder, const std::string& socket, const std::vector<std::string>& args) {
  const Clock::time_point start = Clock::now();
  Process tool(Tool, args, folder.dir.string(), Ports(socket));
  const int status = tool.finish(600000);
  const double seconds = Since(start);
  if (status != 0) std::fprintf(stderr, "ti85-link failed (%d): %s\n", status, tool.err.c_str());
  return status == 0 ? seconds : -1;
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  Folder folder;

  // From the start of the program to the first line it pulls: the screen
  // request's first bit, against a far end that only listens.
  {
    std::vector<double> firstByte;
    for (int run = 0; run < runs; ++run) {
      SilentFarEnd far(folder.at("far.sock"));
      const Clock::time_point start = Clock::now();
      Process tool(Tool, {"screen", "-o", "x.png"}, folder.dir.string(), Ports(folder.at("far.sock")));
      if (far.waitForPull()) firstByte.push_back(Since(start));
      tool.signal(SIGTERM);
      tool.finish();
      fs::remove(folder.at("far.sock"));
    }
    std::printf("start to the first byte on the link: %.1f ms (median of %zu)\n", Median(firstByte) * 1000,
                firstByte.size());
  }

  const double calculatorScreen = 1024 * 8 * BitSeconds;
  {
    auto calculator = StartCalculator(folder, {});
    std::printf("\nscreen job, virtual TI-85 at 60 us a bit; its own time for 1024 bytes: %.3f s\n",
                calculatorScreen);
    for (bool pause : {true, false}) {
      std::vector<double> times;
      for (int run = 0; run < runs; ++run) {
        std::vector<std::string> args = {"screen", "-o", "lcd.png", "--force", "-q"};
        if (!pause) args.push_back("--no-pause");
        if (double t = TimedRun(folder, folder.at("calc.sock"), args); t >= 0) times.push_back(t);
      }
      const double t = Median(times);
      std::printf("  %-12s %.3f s  %.2f x the calculator's time\n", pause ? "1 ms pause" : "--no-pause", t,
                  t / calculatorScreen);
    }
  }

  // A 32 KiB string from the calculator, and back to it.
  {
    const std::string big = folder.at("big.85s");
    WriteWholeFile(big, BigString());
    auto calculator = StartCalculator(folder, {"--send", big, "--memory", "100000"});
    const double calculatorBig = 32768 * 8 * BitSeconds;
    std::printf("\n32 KiB variable; the calculator's own time for its data: %.2f s\n", calculatorBig);
    for (bool pause : {true, false}) {
      std::vector<std::string> receive = {"receive", "-o", "got.85s", "--force", "-q"};
      std::vector<std::string> send = {"send", big, "-q"};
      if (!pause) {
        receive.push_back("--no-pause");
        send.push_back("--no-pause");
      }
      const Clock::time_point start = Clock::now();
      Process tool(Tool, receive, folder.dir.string(), Ports(folder.at("calc.sock")));
      ControlCommand(folder.at("ctl.sock"), "send");
      const bool received = tool.finish(600000) == 0;
      const double receiveSeconds = Since(start);
      const double sendSeconds = TimedRun(folder, folder.at("calc.sock"), send);
      std::printf("  %-12s received in %.2f s%s, sent in %.2f s\n", pause ? "1 ms pause" : "--no-pause",
                  receiveSeconds, received ? "" : " (failed)", sendSeconds);
    }
  }
  return 0;
}
