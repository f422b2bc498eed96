// Shared set-up of the link benchmarks: the host machine with one virtual
// link slot, and a scripted calculator in its own thread at the far end.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "link/abort.h"
#include "link/port_select.h"
#include "platform/host_machine.h"
#include "tests/support/byte_far_end.h"

struct BenchLink {
  std::string dir;
  ByteFarEnd calc;
  std::unique_ptr<VirtualLinkFarEnd> far;
  std::unique_ptr<HostMachine> pc;

  // The calculator's script must be set before start().
  explicit BenchLink() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    dir = pattern;
  }
  ~BenchLink() {
    far.reset();
    pc.reset();
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
  void start(SlotKind kind) {
    const std::string socket = dir + "/calc";
    far = std::make_unique<VirtualLinkFarEnd>(VirtualLinkAddress::UnixListen(socket), calc);
    if (!far->error().empty()) {
      std::fprintf(stderr, "%s\n", far->error().c_str());
      std::exit(1);
    }
    std::uint16_t base = kind == SlotKind::Parallel ? 0x378 : 0x3f8;
    pc = std::make_unique<HostMachine>(std::vector<PortSlot>{PortSlot{kind, 1, "virtual:" + socket, base}});
    UseMachine(*pc);
    LinkPort = {};
    LinkAbort = 0;
    if (kind == SlotKind::Parallel) {
      LinkPort.lptCount = 1;
      LinkPort.lptNumber = 1;
      LinkPort.lptBase = base;
      LinkPort.cableKind = CableKind::Parallel;
    } else {
      LinkPort.comCount = 1;
      LinkPort.comNumber = 1;
      LinkPort.comBase = base;
      LinkPort.cableKind = CableKind::Serial;
    }
  }
};

// Wall time, CPU time of this thread (the PC side) and of the whole process.
struct Stopwatch {
  std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
  double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
  double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  static double CpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
  }
  double wall() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  double thread() const { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0; }
  double process() const { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0; }
};

inline const char* SlotLabel(SlotKind kind) { return kind == SlotKind::Parallel ? "LPT" : "COM"; }
