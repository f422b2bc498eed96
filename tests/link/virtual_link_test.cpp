// The byte operations and packets against a scripted calculator over a real
// virtual link socket, with the host machine on the PC side and the
// calculator in a thread of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "link/port_select.h"
#include "platform/host_machine.h"
#include "tests/support/byte_far_end.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A folder of its own for the socket, removed with its contents at the end of the scope. If
// mkdtemp fails, path stays empty, which the test checks before using it.
struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-link-XXXXXX").string();
    // mkdtemp overwrites the X's in pattern itself, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code error;
    // The overload with an error code does not throw for a failed removal, which would be fatal in
    // a destructor.
    std::filesystem::remove_all(path, error);
  }
};

struct SlotCase {
  const char* name;
  SlotKind kind;
  std::uint16_t base;
};

struct OverVirtualLink : ::testing::TestWithParam<SlotCase> {};

TEST_P(OverVirtualLink, EveryByteValueBothWaysThenAPacketEachWay) {
  const SlotCase& slot = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string socket = dir.path + "/calc";

  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(std::uint8_t(v));
  const Bytes data = {0x00, 0xFF, 0x55, 0xAA, 0x01, 0x80, 0x7F, 0xFE, 0x10, 0x20};
  ByteFarEnd calc;
  // The script must follow the order of the PC's calls below: 256 bytes in, 256 out, one packet
  // in, one packet out. The packet in is 16 bytes: 4 of header, 10 of data and 2 of checksum. The
  // final reply has no step here and is checked through received().
  calc.receive(all.size()).send(all).receive(data.size() + 6).send(PacketBytes(0x85, 0x15, data));
  VirtualLinkFarEnd far(VirtualLinkAddress::UnixListen(socket), calc);
  ASSERT_EQ(far.error(), "");

  HostMachine pc({PortSlot{slot.kind, 1, "virtual:" + socket, slot.base}});
  UseMachine(pc);
  LinkPort = {};
  LinkAbort = 0;
  if (slot.kind == SlotKind::Parallel) {
    // LinkPort was just cleared and StartLinkPort is not run, so the count is set by hand before
    // the port is selected.
    LinkPort.lptCount = 1;
    SelectParallelPort(1);
  } else {
    LinkPort.comCount = 1;
    SelectSerialPort(1);
  }
  ASSERT_EQ(ChosenPortBase(), slot.base);
  ResetLine();

  for (std::uint8_t b : all) SendByte(b);
  Bytes got;
  for (std::size_t i = 0; i < all.size(); ++i) got.push_back(ReceiveByte());
  EXPECT_EQ(got, all);

  SendPacket(*MakePacket(0x15, data));
  EXPECT_EQ(LinkAbort, 0);
  std::unique_ptr<LinkPacket> packet = ReceivePacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(packet->data, data);
  SendReply(0x56);
  EXPECT_EQ(LinkAbort, 0);
  EXPECT_EQ(pc.takePortError(slot.base), "");

  // The calculator runs in its own thread, so it is stopped before its record is read.
  far.stop();
  Bytes expected = all;
  // The PC's packets carry machine id 0x05, the calculator's 0x85. In all 256 + 16 + 4 = 276 bytes
  // are expected.
  Bytes sent = PacketBytes(0x05, 0x15, data);
  expected.insert(expected.end(), sent.begin(), sent.end());
  Bytes reply = HeaderBytes(0x05, 0x56);
  expected.insert(expected.end(), reply.begin(), reply.end());
  EXPECT_EQ(calc.received(), expected);
  EXPECT_TRUE(calc.scriptDone());
}

INSTANTIATE_TEST_SUITE_P(Slots, OverVirtualLink,
                         ::testing::Values(SlotCase{"LptSlot", SlotKind::Parallel, 0x278},
                                           SlotCase{"ComSlot", SlotKind::Serial, 0x3f8}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
