// The live LCD against the virtual TI-85 at its real pace (60 us a bit),
// run as a user runs it (ti85-link screen --watch, PNGs into a folder):
// frames per second against the bound the calculator's own sending sets,
// the 1042 bytes of a screen dump at its per-byte time; and the CPU the
// tool uses between frames, while it waits out --interval. Startup is taken
// out by timing runs of 1 and of 1 + N frames.
// Usage: bench_live_lcd [rounds] [frames]   defaults 5 and 10.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_tool_runs.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"

namespace {

const std::string Tool = TESSARO_BINARY_DIR "/ti85-link";
const std::string Calculator = TESSARO_BINARY_DIR "/virtual-ti85";
constexpr double BitSeconds = 60e-6;
// The request (4), the calculator's acknowledge (4), the screen packet
// (4 + 1024 + 2) and the PC's acknowledge (4).
constexpr int ScreenLinkBytes = 4 + 4 + 1030 + 4;
constexpr unsigned IntervalMs = 1000;

struct Run {
  double seconds = -1;
  double cpu = 0;
};

double CpuSeconds(const rusage& usage) {
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

Run Watch(const Folder& folder, int frames, unsigned intervalMs) {
  std::vector<std::string> args = {"screen", "--watch", "--frames", std::to_string(frames), "-o", "shots/",
                                   "--force", "-q"};
  if (intervalMs) {
    args.push_back("--interval");
    args.push_back(std::to_string(intervalMs));
  }
  const BenchClock::time_point start = BenchClock::now();
  Process tool(Tool, args, folder.dir.string(), {"TESSARO_PORTS=LPT1=virtual:" + folder.at("calc.sock")});
  const int status = tool.finish(600000);
  Run run;
  if (status != 0) {
    std::fprintf(stderr, "ti85-link failed (%d): %s\n", status, tool.err.c_str());
    return run;
  }
  run.seconds = Since(start);
  run.cpu = CpuSeconds(tool.usage);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Folder folder;
  std::filesystem::create_directories(folder.dir / "screens");
  for (int i = 0; i < 3; ++i) {
    const std::string head = "P4\n128 64\n";
    Bytes pbm(head.begin(), head.end());
    pbm.insert(pbm.end(), 1024, std::uint8_t(0x11 * (i + 1)));
    WriteWholeFile(folder.at("screens/" + std::to_string(i) + ".pbm"), pbm);
  }
  Process calculator(Calculator,
                     {"--listen", folder.at("calc.sock"), "--control", folder.at("ctl.sock"), "--no-offer", "--quiet",
                      "--screen-cycle", folder.at("screens")},
                     folder.dir.string());
  for (int tries = 0; tries < 500 && ControlCommand(folder.at("ctl.sock"), "status").rfind("ok", 0) != 0; ++tries)
    poll(nullptr, 0, 10);

  const double bound = 1.0 / (ScreenLinkBytes * 8 * BitSeconds);
  std::vector<double> rates, idleCpu;
  for (int round = 0; round < rounds; ++round) {
    const Run one = Watch(folder, 1, 0), many = Watch(folder, 1 + frames, 0);
    const Run paced = Watch(folder, 1 + frames, IntervalMs);
    if (one.seconds < 0 || many.seconds < 0 || paced.seconds < 0) continue;
    rates.push_back(frames / (many.seconds - one.seconds));
    // What the paced run spent beyond the unpaced one of as many frames is
    // the waiting between frames.
    idleCpu.push_back((paced.cpu - many.cpu) / (paced.seconds - many.seconds));
  }
  std::printf("live LCD (ti85-link screen --watch) against the virtual TI-85 at 60 us a bit, medians of %zu rounds\n",
              rates.size());
  std::printf("  bound: %d bytes a frame at %.0f us a byte = %.2f frames/s (goal: at least 0.9 of it)\n",
              ScreenLinkBytes, 8 * BitSeconds * 1e6, bound);
  std::printf("  frames per second  %6.2f  (%.2f of the bound)\n", Median(rates), Median(rates) / bound);
  std::printf("  CPU between frames (--interval %u) %5.2f%% of a core (goal: under 3%%)\n", IntervalMs,
              Median(idleCpu) * 100);
  return 0;
}
