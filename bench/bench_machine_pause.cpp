// How long the host machine's 1 ms pause (the one after every data byte of a
// packet) really lasts, against a plain sleep with a fixed 50 us spin at its
// end, in interleaved blocks. Goal: the mean within 1% of 1 ms.
// Usage: bench_machine_pause [pauses]   (default 2000 of each)
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/host_machine.h"

namespace {
using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void FixedSpinPause() {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1);
  std::this_thread::sleep_until(deadline - std::chrono::microseconds(50));
  while (Clock::now() < deadline) {
  }
}

struct Figures {
  std::vector<double> micros;
  double cpu = 0;
  void print(const char* name) {
    std::sort(micros.begin(), micros.end());
    double sum = 0;
    for (double m : micros) sum += m;
    double wall = sum / 1e6;
    auto at = [&](double q) { return micros[std::size_t(q * double(micros.size() - 1))]; };
    std::printf("  %-22s mean %7.1f us (%+.2f%%)  median %7.1f  p99 %7.1f  max %8.1f  CPU %4.1f%%\n", name,
                sum / double(micros.size()), (sum / double(micros.size()) - 1000) / 10, at(0.5), at(0.99),
                micros.back(), 100 * cpu / wall);
  }
};
}  // namespace

int main(int argc, char** argv) {
  const int pauses = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
  HostMachine pc({});  // sets the thread's timer slack, as the program does
  Figures machine, fixed;
  for (int block = 0; block < pauses / 100; ++block) {
    for (Figures* figures : {&machine, &fixed}) {
      const double cpuStart = ThreadCpuSeconds();
      for (int i = 0; i < 100; ++i) {
        const Clock::time_point start = Clock::now();
        if (figures == &machine)
          pc.delayMs(1);
        else
          FixedSpinPause();
        figures->micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
      figures->cpu += ThreadCpuSeconds() - cpuStart;
    }
  }
  std::printf("1 ms pause, %d of each in interleaved blocks of 100:\n", pauses);
  machine.print("the machine's DelayMs");
  fixed.print("sleep, 50 us spin");
  return 0;
}
