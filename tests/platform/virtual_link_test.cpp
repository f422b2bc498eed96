// The virtual link endpoint on its own: the exact wire bytes against a raw
// socket, the one-byte-per-look rule, and the listening socket file.
#include "platform/virtual_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/platform/machine_fixtures.h"

namespace {
using namespace LinkLine;

// A plain listening Unix socket standing in for the far end, to see bytes.
class RawListener {
 public:
  explicit RawListener(const std::string& path) {
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
  }
  ~RawListener() {
    if (peer >= 0) ::close(peer);
    ::close(fd);
  }
  void accept() {
    peer = ::accept(fd, nullptr, nullptr);
    timeval limit{10, 0};  // a failing test must not hang
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  void send(std::vector<std::uint8_t> bytes) { ::send(peer, bytes.data(), bytes.size(), 0); }
  // Everything received so far (waits until at least `count` bytes came).
  std::vector<std::uint8_t> received(std::size_t count) {
    while (got.size() < count) {
      std::uint8_t buffer[64];
      ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return std::exchange(got, {});
  }
  void hangUp() {
    ::close(peer);
    peer = -1;
  }

  int fd = -1;
  int peer = -1;
  std::vector<std::uint8_t> got;
};

TEST(VirtualLinkTest, ParsesEachTransportAndWritesItBack) {
  for (const char* device : {"virtual:/tmp/ti85.sock", "virtual-listen:/tmp/x", "tcp:calc.local:8585",
                             "tcp-listen:9000"}) {
    auto address = ParseVirtualLinkDevice(device);
    ASSERT_TRUE(address) << device;
    EXPECT_EQ(address->device(), device);
  }
  EXPECT_EQ(ParseVirtualLinkDevice("tcp:[::1]:85")->host, "::1");
  EXPECT_FALSE(ParseVirtualLinkDevice("/dev/ttyS1"));
}

TEST(VirtualLinkTest, SendsOneByteForEachChangedLineAndTheWholeDriveOnConnect) {
  TempDir dir;
  RawListener far(dir / "link");
  VirtualLink link(VirtualLinkAddress::UnixConnect(dir / "link"));
  ASSERT_EQ(link.start(), "");
  ASSERT_TRUE(link.connected());
  far.accept();
  EXPECT_EQ(far.received(1), std::vector<std::uint8_t>({0x07}));

  link.drive(B);  // pull A
  EXPECT_EQ(far.received(1), std::vector<std::uint8_t>({0x04}));
  link.drive(0);  // pull B as well
  EXPECT_EQ(far.received(1), std::vector<std::uint8_t>({0x02}));
  link.drive(0);     // unchanged: nothing
  link.drive(Both);  // both change: line A's byte first
  link.drive(A);
  EXPECT_EQ(far.received(3), std::vector<std::uint8_t>({0x05, 0x03, 0x02}));

  // A new connection learns a drive that is not idle one byte per line.
  far.hangUp();
  ASSERT_TRUE(Eventually([&] { link.pump(); return !link.connected(); }));
  ASSERT_TRUE(Eventually([&] { link.pump(); return link.connected(); }));
  far.accept();
  EXPECT_EQ(far.received(2), std::vector<std::uint8_t>({0x05, 0x02}));
  EXPECT_EQ(link.connections(), 2u);
}

TEST(VirtualLinkTest, AppliesOneLevelChangePerPumpAndReleasesWhenTheFarEndLeaves) {
  TempDir dir;
  RawListener far(dir / "link");
  VirtualLink link(VirtualLinkAddress::UnixConnect(dir / "link"));
  ASSERT_EQ(link.start(), "");
  far.accept();
  EXPECT_EQ(link.peerDrive(), Both);

  // Pull A, a byte for neither line, release A, pull A again, a byte with
  // stray high bits that pulls B, then hang up.
  far.send({0x04, 0x00, 0x05, 0x04, 0xFA});
  far.hangUp();
  std::vector<std::uint8_t> seen;
  ASSERT_TRUE(Eventually([&] {
    if (link.pump()) seen.push_back(link.peerDrive());
    return seen.size() == 5;
  }));
  EXPECT_EQ(seen, std::vector<std::uint8_t>({B, Both, B, 0, Both}));
  EXPECT_FALSE(link.pump());

  link.drive(A);
  EXPECT_EQ(link.lines(), A);  // the wired AND with a released far end
}

TEST(VirtualLinkTest, AFarEndWaitsForEachChangeOneByteAtATime) {
  TempDir dir;
  VirtualLink calc(VirtualLinkAddress::UnixListen(dir / "calc"));
  ASSERT_EQ(calc.start(), "");
  VirtualLink pc(VirtualLinkAddress::UnixConnect(dir / "calc"));
  pc.start();
  ASSERT_TRUE(calc.waitConnected(10000));
  EXPECT_EQ(calc.connections(), 1u);

  pc.drive(B);     // pull A
  pc.drive(Both);  // release it
  pc.drive(B);     // and pull it again at once
  ASSERT_TRUE(calc.waitChange(10000));
  EXPECT_EQ(calc.peerDrive(), B);
  ASSERT_TRUE(calc.waitChange(10000));
  EXPECT_EQ(calc.peerDrive(), Both);
  ASSERT_TRUE(calc.waitChange(10000));
  EXPECT_EQ(calc.peerDrive(), B);
  EXPECT_FALSE(calc.waitChange(0));

  calc.drive(A);
  ASSERT_TRUE(pc.waitChange(10000));
  EXPECT_EQ(pc.lines(), 0);  // PC pulls A, calculator pulls B
}

TEST(VirtualLinkTest, AListeningEndTakesOneFarEndAtATime) {
  TempDir dir;
  VirtualLink calc(VirtualLinkAddress::UnixListen(dir / "calc"));
  ASSERT_EQ(calc.start(), "");
  VirtualLink first(VirtualLinkAddress::UnixConnect(dir / "calc"));
  first.start();
  ASSERT_TRUE(calc.waitConnected(10000));
  VirtualLink second(VirtualLinkAddress::UnixConnect(dir / "calc"));
  second.start();
  ASSERT_TRUE(Eventually([&] {
    calc.pump();
    second.pump();
    return second.connections() >= 1 && !second.connected();
  }));
  first.drive(B);
  ASSERT_TRUE(calc.waitChange(10000));
  EXPECT_EQ(calc.peerDrive(), B);
  EXPECT_EQ(calc.connections(), 1u);
}

// A far end that hangs up and at once connects again is taken back, over
// either listening transport, not turned away as a second far end.
TEST(VirtualLinkTest, AListeningEndTakesBackAFarEndThatReconnectsAtOnce) {
  TempDir dir;
  const std::uint16_t port = FreeTcpPort();
  const std::pair<VirtualLinkAddress, VirtualLinkAddress> ends[] = {
      {VirtualLinkAddress::UnixListen(dir / "calc"), VirtualLinkAddress::UnixConnect(dir / "calc")},
      {VirtualLinkAddress::TcpListen(port), VirtualLinkAddress::TcpConnect("127.0.0.1", port)},
  };
  for (const auto& [listening, connecting] : ends) {
    SCOPED_TRACE(listening.device());
    VirtualLink pc(listening);
    ASSERT_EQ(pc.start(), "");
    auto calc = std::make_unique<VirtualLink>(connecting);
    calc->start();
    ASSERT_TRUE(pc.waitConnected(10000));
    ASSERT_TRUE(Eventually([&] { calc->pump(); return calc->connected(); }));

    calc = std::make_unique<VirtualLink>(connecting);  // the old one closes first
    calc->start();
    ASSERT_TRUE(Eventually([&] {
      pc.pump();
      calc->pump();
      return pc.connections() == 2 && pc.connected() && calc->connected();
    }));
    calc->drive(B);
    ASSERT_TRUE(pc.waitChange(10000));
    EXPECT_EQ(pc.peerDrive(), B);
    EXPECT_EQ(calc->connections(), 1u) << "taken at its first attempt";
  }
}

TEST(VirtualLinkTest, AListeningEndReplacesAStaleSocketMakesIt0600AndRemovesIt) {
  TempDir dir;
  std::string path = dir / "calc";
  { RawListener stale(path); }  // closed, its file left behind
  ASSERT_TRUE(std::filesystem::exists(path));
  {
    VirtualLink link(VirtualLinkAddress::UnixListen(path));
    ASSERT_EQ(link.start(), "");
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // A socket that still answers belongs to a running end: it stays as it is.
  {
    VirtualLink live(VirtualLinkAddress::UnixListen(path));
    ASSERT_EQ(live.start(), "");
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    {
      VirtualLink second(VirtualLinkAddress::UnixListen(path));
      EXPECT_EQ(second.start(), "Cannot listen on " + path +
                                    ": Address already in use. Another program listens there: stop it, or choose "
                                    "another path.");
    }
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }

  // A file that is not a socket is not ours to remove.
  dir.write("notes", "keep me");
  VirtualLink link(VirtualLinkAddress::UnixListen(dir / "notes"));
  EXPECT_EQ(link.start(), "Cannot listen on " + dir / "notes" +
                              ": File exists. A file of that name is in the way: remove it, or choose another path.");
  EXPECT_TRUE(std::filesystem::exists(dir / "notes"));
}
}  // namespace
