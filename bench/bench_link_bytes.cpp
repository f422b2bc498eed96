// Bytes per second and CPU per byte of SendByte and ReceiveByte over a
// virtual link, with a calculator that answers every change at once.
// Usage: bench_link_bytes [bytes]   (default 20000 each way, per slot kind)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_link_common.h"
#include "link/cable.h"

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
  std::printf("%-4s %-8s %8s %10s %12s %14s %15s\n", "slot", "way", "bytes", "seconds", "bytes/s",
              "PC CPU us/B", "total CPU us/B");
  for (SlotKind kind : {SlotKind::Parallel, SlotKind::Serial}) {
    std::vector<std::uint8_t> data(count);
    // Multiplying by the odd number 7 makes the low byte run through all 256 values before
    // repeating, e.g. i = 37 gives 262, stored as 6.
    for (std::size_t i = 0; i < count; ++i) data[i] = std::uint8_t(i * 7 + 3);
    BenchLink link;
    // The far end takes all the bytes before it sends the same ones back, so the two timed loops
    // below must keep this order.
    link.calc.receive(count).send(data);
    link.start(kind);
    ResetLine();

    Stopwatch send;
    for (std::uint8_t b : data) SendByte(b);
    // All three clocks are read before the receive buffer is set up, so that work stays out of the
    // send figures.
    double sendWall = send.wall(), sendThread = send.thread(), sendProcess = send.process();

    std::vector<std::uint8_t> got;
    got.reserve(count);
    Stopwatch receive;
    for (std::size_t i = 0; i < count; ++i) got.push_back(ReceiveByte());
    double recvWall = receive.wall(), recvThread = receive.thread(), recvProcess = receive.process();

    // The calculator's script runs in its own thread, so it is stopped before its received bytes
    // are compared.
    link.far->stop();
    bool ok = got == data && link.calc.received() == data && LinkAbort == 0;
    // CPU seconds become microseconds per byte: 0.5 s over 20000 bytes prints as 25.00.
    auto row = [&](const char* way, double wall, double thread, double process) {
      std::printf("%-4s %-8s %8zu %10.3f %12.0f %14.2f %15.2f\n", SlotLabel(kind), way, count, wall,
                  double(count) / wall, thread * 1e6 / double(count), process * 1e6 / double(count));
    };
    row("send", sendWall, sendThread, sendProcess);
    row("receive", recvWall, recvThread, recvProcess);
    if (!ok) {
      std::printf("bytes did not arrive intact\n");
      return 1;
    }
  }
  return 0;
}
