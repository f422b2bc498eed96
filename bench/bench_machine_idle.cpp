// CPU share of one core while the PC polls a status register against a
// silent virtual far end, the way a byte handshake waits for the calculator
// (PortRead and KeyWaiting in a tight loop). Goal: under 3%.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/host_machine.h"
#include "platform/virtual_link.h"

namespace {
double ThreadCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  std::string path = (std::filesystem::temp_directory_path() / ("tessaro-bench-idle-" + std::to_string(getpid()))).string();
  VirtualLink calc(VirtualLinkAddress::UnixListen(path));
  if (std::string error = calc.start(); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::atomic<bool> stop{false};
  std::thread far([&] {
    while (!stop) calc.waitChange(50);
  });

  HostMachine pc({PortSlot{SlotKind::Parallel, 1, "virtual:" + path, 0x378}});
  UseMachine(pc);
  PortWrite(0x378, 0x03);
  while (!calc.connected()) PortRead(0x379);

  unsigned long reads = 0;
  double cpuStart = ThreadCpuSeconds();
  auto start = std::chrono::steady_clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if ((PortRead(0x379) & 0x30) != 0x30) break;
    if (KeyWaiting()) break;
    ++reads;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = ThreadCpuSeconds() - cpuStart;
  stop = true;
  far.join();
  std::printf("idle wait: %.2f s polled, %lu status reads, CPU %.3f s = %.2f%% of one core (goal < 3%%)\n",
              wall, reads, cpu, 100.0 * cpu / wall);
  return 0;
}
