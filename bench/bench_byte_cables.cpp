// The byte cables against the parallel cable, as a user runs them: the
// ti85-link screen job and a 28,000-character string received and sent, over
// LPT1=virtual:SOCKET and over COM1=graylink:PTY with the virtual TI-85
// behind its GrayLink front (9600 baud, as the real cable). A SilverLink
// needs the cable itself (or umockdev, whose timing means nothing).
// Usage: bench_byte_cables [runs]   (default 1 per figure; medians printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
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

// The calculator on one cable, and the TESSARO_PORTS that reaches it.
struct Link {
  std::unique_ptr<Process> calculator;
  std::string ports;
};

Link Start(const Folder& folder, bool graylink, const std::string& big) {
  std::vector<std::string> args = {"--control", folder.at("ctl.sock"), "--no-offer", "--quiet", "--timeout", "0",
                                   "--send", big};
  args.insert(args.end(), BigStringMemory.begin(), BigStringMemory.end());
  if (graylink) {
    args.insert(args.begin(), "--graylink");
  } else {
    args.insert(args.begin(), {"--listen", folder.at("calc.sock")});
  }
  Link link;
  link.calculator = std::make_unique<Process>(Calculator, args, folder.dir.string());
  for (int tries = 0; tries < 500 && ControlCommand(folder.at("ctl.sock"), "status").rfind("ok", 0) != 0; ++tries)
    poll(nullptr, 0, 10);
  if (graylink) {
    link.calculator->waitFor("\n", true, 5000);
    std::string tty = link.calculator->out.substr(0, link.calculator->out.find('\n'));
    link.ports = "TESSARO_PORTS=COM1=graylink:" + tty;
  } else {
    link.ports = "TESSARO_PORTS=LPT1=virtual:" + folder.at("calc.sock");
  }
  return link;
}

double TimedRun(const Folder& folder, const Link& link, const std::vector<std::string>& args, bool pressSend) {
  const Clock::time_point start = Clock::now();
  Process tool(Tool, args, folder.dir.string(), {link.ports});
  // The calculator's user presses SEND once the receive waits: a byte cable
  // takes an earlier offer whole, and the command reads past what came
  // before it began.
  if (pressSend) {
    poll(nullptr, 0, 500);
    ControlCommand(folder.at("ctl.sock"), "send");
  }
  const int status = tool.finish(600000);
  if (status != 0) std::fprintf(stderr, "ti85-link %s failed (%d): %s\n", args[0].c_str(), status, tool.err.c_str());
  return status == 0 ? Since(start) : -1;
}
}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  Folder folder;
  const std::string big = folder.at("big.85s");
  WriteWholeFile(big, BigString());
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%-28s %10s %14s %14s\n", "cable", "screen", "string receive", "string send");
  for (bool graylink : {false, true}) {
    Link link = Start(folder, graylink, big);
    std::vector<double> screen, receive, send;
    for (int run = 0; run < runs; ++run) {
      screen.push_back(TimedRun(folder, link, {"screen", "-o", "lcd.png", "--force", "-q"}, false));
      receive.push_back(TimedRun(folder, link, {"receive", "-o", "got.85s", "--force", "-q"}, true));
      send.push_back(TimedRun(folder, link, {"send", big, "-q"}, false));
    }
    std::printf("%-28s %8.2f s %12.2f s %12.2f s\n", graylink ? "GrayLink (pty, 9600 baud)" : "parallel (virtual link)",
                Median(screen), Median(receive), Median(send));
    fs::remove(folder.at("ctl.sock"));
  }
  return 0;
}
