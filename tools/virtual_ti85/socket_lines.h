// The program's front: the calculator's lines over a virtual link socket
// (the far end listens, the PC connects), in real time.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/virtual_link.h"
#include "tools/virtual_ti85/calc_lines.h"

class SocketLines : public CalcLines {
 public:
  explicit SocketLines(VirtualLinkAddress address);
  ~SocketLines() override;

  // Starts listening; why not, empty on success.
  std::string start();
  // From any thread (a signal handler's thread included): every wait
  // returns Stopped from now on.
  void stop();

  void drive(std::uint8_t lines) override;
  std::uint8_t lines() override;
  WaitResult waitUntil(LineCondition condition, std::optional<std::uint64_t> deadlineUs) override;
  std::uint64_t nowUs() override;
  void pause(std::uint64_t us) override;
  void wake() override;
  void clearWake() override;

  // Told, on the calculator's thread, each time a second PC was turned away
  // while one is linked.
  std::function<void(const std::string&)> onNotice;

 private:
  VirtualLink link;
  unsigned refusalsTold = 0;
  int wakeFd = -1;
  std::atomic<bool> stopping{false};
  std::atomic<bool> woken{false};
  // Look-again spins in a row that ended in a sleep, and how many waits
  // sleep at once because of them.
  unsigned failedSpins = 0;
  unsigned waitsWithoutSpin = 0;
};
