// The GrayLink cable on a pseudo-terminal: the test holds the master end,
// where a real cable's controller would sit, and the host machine opens the
// slave as COM1=graylink:PATH.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/devices/port_device.h"
#include "platform/host_machine.h"
#include "tests/platform/machine_fixtures.h"

namespace {
constexpr std::uint16_t Com1 = 0x3f8;

// The clock the cable stamps arriving bytes with, moved by the test; each
// reading is counted so that the test knows the reader has stamped a write.
std::atomic<std::chrono::steady_clock::rep> FakeTicks{0};
std::atomic<int> FakeReadings{0};
std::chrono::steady_clock::time_point FakeNow() {
  ++FakeReadings;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(FakeTicks.load()));
}
void SetFakeTime(std::chrono::milliseconds t) {
  FakeTicks = std::chrono::duration_cast<std::chrono::steady_clock::duration>(t).count();
}

class GrayLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    path = ::ptsname(master);
    // No echo of what the test writes before the cable sets its own mode.
    termios raw {};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);
  }
  void TearDown() override {
    if (master >= 0) ::close(master);
  }

  // The host machine with the cable in COM1; no power-up wait.
  HostMachine& machine(CableClock clock = &std::chrono::steady_clock::now) {
    if (!host)
      host = std::make_unique<HostMachine>(std::vector<PortSlot>{{SlotKind::Serial, 1, "graylink:" + path, Com1}},
                                           [clock](const PortSlot& slot) -> std::unique_ptr<PortDevice> {
                                             return MakeGrayLink(slot.kind, slot.device.substr(9),
                                                                 std::chrono::milliseconds(0), clock);
                                           });
    return *host;
  }
  // The calculator's bytes, once the cable's reader has stamped them.
  void calcSendsStamped(const std::string& bytes) {
    const int before = FakeReadings;
    calcSends(bytes);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (FakeReadings == before && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    ASSERT_GT(FakeReadings, before) << "the cable never read the bytes";
  }
  void calcSends(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  std::string pcSent() {
    std::string got;
    char buffer[64];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, std::size_t(n));
    return got;
  }

  int master = -1;
  std::string path;
  std::unique_ptr<HostMachine> host;
};

TEST_F(GrayLinkTest, OpensAt9600RawWithoutFlowControlAndDropsPowerUpNoise) {
  calcSends("\xff\x00\x85 noise");  // in the queue before the port is opened
  HostMachine& pc = machine();
  EXPECT_TRUE(pc.isByteCable(Com1));
  EXPECT_FALSE(pc.isByteCable(0x2f8));
  // A byte cable has no line registers: both lines read high. A pty has no
  // modem lines, and that is no failure (and no warning: it powers nothing).
  EXPECT_EQ(pc.portRead(Com1 + 6), LineBits::Both);
  EXPECT_EQ(pc.takePortError(Com1), "");

  termios seen {};
  ASSERT_EQ(::tcgetattr(master, &seen), 0);
  EXPECT_EQ(::cfgetospeed(&seen), speed_t(B9600));
  EXPECT_EQ(::cfgetispeed(&seen), speed_t(B9600));
  EXPECT_EQ(seen.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
  EXPECT_EQ(seen.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(seen.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(seen.c_oflag & OPOST, 0u);

  std::uint8_t byte = 0;
  EXPECT_EQ(pc.receiveCableByte(Com1, byte, 0), CableByte::Waiting) << "the noise was not flushed";
  calcSends(std::string("\x85\x56\x00\x00", 4));
  for (std::uint8_t want : {0x85, 0x56, 0x00, 0x00}) {
    ASSERT_EQ(pc.receiveCableByte(Com1, byte, 100), CableByte::Done);
    EXPECT_EQ(byte, want);
  }
  EXPECT_EQ(pc.receiveCableByte(Com1, byte, 1), CableByte::Waiting);

  for (std::uint8_t b : {0x05, 0x09, 0x00, 0x00}) EXPECT_EQ(pc.sendCableByte(Com1, b, 100), CableByte::Done);
  EXPECT_EQ(pcSent(), std::string("\x05\x09\x00\x00", 4));
}

// A packet handed over without a wait goes to the tty only a few bytes
// ahead of what a 9600-baud UART can have sent (a pty counts no output
// queue, so the cable's own clock does): an abort has only those to drop.
// A flush leaves the line free for the next byte at once.
TEST_F(GrayLinkTest, BytesGoToTheTtyOnlyAFewAheadOfTheLine) {
  HostMachine& pc = machine();
  using namespace std::chrono;
  const steady_clock::time_point start = steady_clock::now();
  long taken = 0;
  while (taken < 100 && pc.sendCableByte(Com1, 0x55, 0) == CableByte::Done) ++taken;
  const long elapsedMs = long(duration_cast<milliseconds>(steady_clock::now() - start).count());
  EXPECT_GE(taken, 4);
  EXPECT_LE(taken, 4 + elapsedMs + 1) << "more went to the tty than its UART could have sent";
  pc.discardCableQueues(Com1);
  EXPECT_EQ(pc.sendCableByte(Com1, 0x66, 0), CableByte::Done);
}

// The far end going away reads as 0 bytes at once on a tty, just like a
// quiet line would with a VTIME read: it must end the transfer with a
// message, not wait on for a byte that cannot come.
TEST_F(GrayLinkTest, AHangUpInTheMiddleOfAPacketIsAFailureWithAMessage) {
  HostMachine& pc = machine();
  std::uint8_t byte = 0;
  EXPECT_EQ(pc.receiveCableByte(Com1, byte, 0), CableByte::Waiting);
  calcSends("\x85\x15");
  ASSERT_EQ(pc.receiveCableByte(Com1, byte, 100), CableByte::Done);
  ::close(master);
  master = -1;
  CableByte result = CableByte::Done;
  for (int i = 0; i < 2 && result == CableByte::Done; ++i) result = pc.receiveCableByte(Com1, byte, 1000);
  EXPECT_EQ(result, CableByte::Failed);
  EXPECT_TRUE(pc.portFailed());
  const std::string message = pc.takePortFailure();
  EXPECT_EQ(message, "Lost the GrayLink on " + path +
                         ": its port hung up. Check that the cable and its serial adapter are still plugged in.");
  // The next transfer tries the port again, and says why it cannot.
  EXPECT_EQ(pc.sendCableByte(Com1, 0x05, 10), CableByte::Failed);
  EXPECT_NE(pc.takePortFailure().find("Cannot open " + path), std::string::npos);
}

// A calculator that began an offer just before the command waits for the
// answer for about 1.5 s: its bytes are the command's. Older ones belong to
// an offer it gave up.
TEST_F(GrayLinkTest, ACommandKeepsBytesThatArrivedShortlyBeforeItAndDropsOlderOnes) {
  using std::chrono::milliseconds;
  SetFakeTime(milliseconds(10'000));
  HostMachine& pc = machine(&FakeNow);
  ASSERT_EQ(pc.openPort(Com1), "");
  const std::string abandoned("\x85\x06\x0b\x00", 4), live("\x85\x06\x0c\x00", 4);
  std::uint8_t byte = 0;

  calcSendsStamped(abandoned);
  SetFakeTime(milliseconds(10'000) + GrayLinkKeepsBytes + milliseconds(1));
  ASSERT_EQ(pc.openPort(Com1), "");
  EXPECT_EQ(pc.receiveCableByte(Com1, byte, 0), CableByte::Waiting) << "an abandoned offer was kept";

  calcSendsStamped(live);
  SetFakeTime(milliseconds(10'000) + GrayLinkKeepsBytes + milliseconds(501));
  ASSERT_EQ(pc.openPort(Com1), "");
  std::string got;
  while (pc.receiveCableByte(Com1, byte, 0) == CableByte::Done) got += char(byte);
  EXPECT_EQ(got, live);

  // Discarding the queues (an abort) drops what was received however new.
  calcSendsStamped(live);
  pc.discardCableQueues(Com1);
  EXPECT_EQ(pc.receiveCableByte(Com1, byte, 0), CableByte::Waiting);
}

TEST(GrayLinkOpenTest, APortThatCannotBeUsedIsNamedWithTheReason) {
  TempDir dir;
  dir.write("plain");
  const std::pair<std::string, std::string> cases[] = {
      {dir.path + "/missing", "Cannot open " + dir.path + "/missing: No such file or directory."},
      {dir.path + "/plain", "Cannot open " + dir.path + "/plain: it is not a serial port."},
      {"/dev/null", "Cannot open /dev/null: it is not a serial port."},
  };
  for (const auto& [device, start] : cases) {
    auto cable = MakeGrayLink(SlotKind::Serial, device, std::chrono::milliseconds(0));
    EXPECT_TRUE(cable->open().starts_with(start)) << device;
    // Transfers try again and fail the same way; nothing falls back to another port.
    std::uint8_t byte = 0;
    EXPECT_EQ(cable->receiveByte(byte, std::chrono::milliseconds(0)), CableByte::Failed);
    EXPECT_TRUE(cable->takeMessage().starts_with(start)) << device;
  }
}
}  // namespace
