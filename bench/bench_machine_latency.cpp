// How soon the PC sees a far end's line change on the virtual link while it
// is idle-waiting (PortRead polled after a long quiet spell).
// Goal: median under 100 microseconds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/host_machine.h"
#include "platform/virtual_link.h"

int main(int argc, char** argv) {
  int samples = argc > 1 ? std::atoi(argv[1]) : 200;
  using Clock = std::chrono::steady_clock;
  std::string path = (std::filesystem::temp_directory_path() / ("tessaro-bench-latency-" + std::to_string(getpid()))).string();
  VirtualLink calc(VirtualLinkAddress::UnixListen(path));
  if (std::string error = calc.start(); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::atomic<long long> sentAt{0};  // steady clock ticks of the last change sent
  std::atomic<bool> stop{false};
  std::thread far([&] {
    calc.waitConnected(-1);
    std::uint8_t drive = LinkLine::Both;
    while (!stop) {
      // Quiet long enough for the PC to be idle-waiting, then one change.
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      drive ^= LinkLine::A;
      sentAt = Clock::now().time_since_epoch().count();
      calc.drive(drive);
      calc.waitChange(0);
    }
  });

  HostMachine pc({PortSlot{SlotKind::Parallel, 1, "virtual:" + path, 0x378}});
  UseMachine(pc);
  PortWrite(0x378, 0x03);
  std::uint8_t last = PortRead(0x379);
  std::vector<double> micros;
  while (int(micros.size()) < samples) {
    std::uint8_t now = PortRead(0x379);
    KeyWaiting();
    if (now == last) continue;
    auto seen = Clock::now().time_since_epoch().count();
    last = now;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::duration(seen - sentAt.load())).count());
  }
  stop = true;
  far.join();
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::size_t(q * (micros.size() - 1))]; };
  std::printf("line change latency over %d changes: median %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us "
              "(goal median < 100 us)\n",
              samples, at(0.5), at(0.9), at(0.99), micros.back());
  return 0;
}
