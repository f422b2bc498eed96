// A 32 KiB data packet each way over a virtual link: the time taken against
// the bound set by the 1 ms pause after every data byte.
// Usage: bench_link_packets [length]   (default 32768, parallel slot)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_link_common.h"
#include "link/packet.h"

int main(int argc, char** argv) {
  const std::size_t length = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 32768;
  if (length == 0 || length > 65535) {
    std::fprintf(stderr, "length must be 1..65535\n");
    return 2;
  }
  std::vector<std::uint8_t> data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = std::uint8_t(i * 13 + 1);

  BenchLink link;
  link.calc.receive(length + 6).send(PacketBytes(0x85, 0x15, data));
  link.start(SlotKind::Parallel);

  const double bound = double(length) / 1000.0;
  std::printf("%-8s %8s %10s %10s %9s %14s\n", "way", "bytes", "seconds", "bound", "over", "PC CPU s");
  auto row = [&](const char* way, const Stopwatch& w) {
    double wall = w.wall();
    std::printf("%-8s %8zu %10.3f %10.3f %8.2f%% %14.3f\n", way, length, wall, bound,
                (wall / bound - 1.0) * 100.0, w.thread());
  };

  Stopwatch send;
  SendPacket(*MakePacket(0x15, data));
  row("send", send);

  Stopwatch receive;
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  row("receive", receive);

  link.far->stop();
  if (!packet || packet->data != data || link.calc.received() != PacketBytes(0x05, 0x15, data)) {
    std::printf("packets did not arrive intact\n");
    return 1;
  }
  return 0;
}
