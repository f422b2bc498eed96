// The program's real ppdev and tty device code through the faked kernel
// interface (fakedev.cpp, preloaded): the registers reach the virtual link
// as the port map maps them, the lines are left released on close, and each
// fault a real device gives ends in a message a user can act on. The test
// binary runs itself again with the fake preloaded when it is not.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_machine.h"
#include "tests/platform/machine_fixtures.h"
#include "ui/terminal_signals.h"

namespace {

// Without the fake the device paths below would reach the kernel: the
// binary starts again with it preloaded, or not at all.
[[maybe_unused]] const bool FakePreloaded = [] {
  if (dlsym(RTLD_DEFAULT, "tessaro_fakedev_loaded")) return true;
  std::ifstream file("/proc/self/cmdline");
  std::vector<std::string> words;
  for (std::string word; std::getline(file, word, '\0');) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  setenv("LD_PRELOAD", TESSARO_FAKEDEV, 1);
  // A sanitizer's runtime must otherwise come first of all libraries.
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  setenv("ASAN_OPTIONS", (asan + ":verify_asan_link_order=0").c_str(), 1);
  execv("/proc/self/exe", argv.data());
  std::fprintf(stderr, "fakedev_tests: cannot start with %s preloaded\n", TESSARO_FAKEDEV);
  std::_Exit(1);
}();

constexpr char ParallelPath[] = "/dev/parport9";
constexpr char SerialPath[] = "/dev/ttyFAKE0";

struct Cable {
  SlotKind kind;
  const char* path;
  std::uint16_t base;
  const char* group;
  std::uint16_t drive() const { return std::uint16_t(base + DriveRegister(kind)); }
  std::uint16_t status() const { return std::uint16_t(base + StatusRegister(kind)); }
  friend void PrintTo(const Cable& cable, std::ostream* out) { *out << cable.path; }
};
const Cable Parallel{SlotKind::Parallel, ParallelPath, 0x378, "lp"};
const Cable Serial{SlotKind::Serial, SerialPath, 0x3f8, "dialout"};

std::string CableName(const ::testing::TestParamInfo<Cable>& info) {
  return info.param.kind == SlotKind::Parallel ? "Ppdev" : "Tty";
}

// A temp folder with the far end's socket and the fake's log; each device's
// options as TESSARO_FAKE_DEVICES gives them.
class FakeDevices : public ::testing::Test {
 protected:
  FakeDevices() { setenv("TESSARO_FAKE_LOG", (dir / "log").c_str(), 1); }
  ~FakeDevices() override {
    unsetenv("TESSARO_FAKE_DEVICES");
    unsetenv("TESSARO_FAKE_LOG");
  }

  // A parallel port starts with both lines pulled, as a printer's last byte
  // may leave its data register.
  void fake(const Cable& cable, const std::string& options = "") {
    std::string entry = std::string(cable.path) + "=virtual:" + dir / "calc" + ",data=0" + options;
    setenv("TESSARO_FAKE_DEVICES", entry.c_str(), 1);
  }
  HostMachine machine(const Cable& cable) { return HostMachine({PortSlot{cable.kind, 1, cable.path, cable.base}}); }

  std::vector<std::string> log() const {
    std::ifstream file(dir / "log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  TempDir dir;
};

class EachCable : public FakeDevices, public ::testing::WithParamInterface<Cable> {};

// Every line level each way, then the machine goes with both lines pulled:
// the close leaves them released (the data register at 3; DTR and RTS set
// and HUPCL off, so that the close does not drop them).
TEST_P(EachCable, LinesReachTheFarEndAsMappedAndAreReleasedOnClose) {
  const Cable& cable = GetParam();
  fake(cable);
  FarEndThread calc(VirtualLinkAddress::UnixListen(dir / "calc"));
  {
    HostMachine pc = machine(cable);
    // Opened released, whatever the port held before (the far end releases
    // both lines, so the status shows the PC's own drive).
    EXPECT_EQ(pc.portRead(cable.status()), 0x30);
    ASSERT_TRUE(Eventually([&] { pc.portRead(cable.status()); return calc.connected(); }));
    EXPECT_EQ(pc.takePortError(cable.base), "");
    for (std::uint8_t own = 0; own < 4; ++own) {
      pc.portWrite(cable.drive(), own);
      ASSERT_TRUE(Eventually([&] { return calc.pcDrive() == own; })) << int(own);
      for (std::uint8_t far = 0; far < 4; ++far) {
        calc.drive(far);
        // Only the cable's two bits, whatever the other pins show.
        const std::uint8_t want = StatusOfLines(own & far);
        EXPECT_TRUE(Eventually([&] { return pc.portRead(cable.status()) == want; }))
            << "PC " << int(own) << " far end " << int(far);
      }
    }
    calc.drive(LinkLine::Both);
    pc.portWrite(cable.drive(), 0);
    EXPECT_FALSE(pc.portFailed());
  }
  const std::vector<std::string> events = log();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), std::string("open ") + cable.path);
  EXPECT_EQ(events.back(), std::string("close ") + cable.path +
                              (cable.kind == SlotKind::Parallel ? " lines=3 claimed=0" : " lines=3 hupcl=0"));
  EXPECT_EQ(events.size(), 2u) << "calls the fake did not expect: " << ::testing::PrintToString(events);
}

// The adapter unplugged while in use: the port reads as a cable with nothing
// attached and says why once, then opens again at the next command, which
// finds it gone.
TEST_P(EachCable, AnAdapterUnpluggedInUseFailsTheLinkAndIsOpenedAgainAfterward) {
  const Cable& cable = GetParam();
  for (const char* error : {"EIO", "ENXIO"}) {
    SCOPED_TRACE(error);
    fake(cable, std::string(",unplug-after=3,unplug-error=") + error);
    HostMachine pc = machine(cable);
    EXPECT_EQ(pc.portRead(cable.status()), 0x30);
    // Three changes go through: on ppdev the open's release and two writes,
    // on a tty the two ioctls of the first write and the one of the second.
    pc.portWrite(cable.drive(), 1);
    pc.portWrite(cable.drive(), 3);
    EXPECT_FALSE(pc.portFailed());
    pc.portWrite(cable.drive(), 2);
    ASSERT_TRUE(pc.portFailed());
    EXPECT_EQ(pc.portRead(cable.status()), 0x30);  // released: nothing attached
    EXPECT_EQ(pc.takePortError(cable.base), "");
    const std::string reason = std::string(error) == "EIO" ? "Input/output error" : "No such device or address";
    EXPECT_EQ(pc.takePortFailure(), std::string("Lost ") + cable.path + ": " + reason +
                                        ". Check that the cable's port or adapter is still there, then try again.");
    EXPECT_FALSE(pc.portFailed());
    pc.portWrite(cable.drive(), 3);  // the failed command's line reset
    EXPECT_EQ(pc.takePortError(cable.base), "");
    // The next command opens it again, and cannot.
    EXPECT_EQ(pc.openPort(cable.base),
              std::string("Cannot open ") + cable.path +
                  ": No such file or directory. Check that the cable's port or adapter is there and the device name "
                  "is right.");
  }
}

// SIGTERM or SIGHUP ends the full-screen program while it holds a line
// pulled (a calculator stalled mid-byte): the terminal's handler releases
// the lines before the program dies, as its ordinary exit does.
TEST_P(EachCable, ASignalThatEndsTheProgramReleasesThePulledLines) {
  const Cable& cable = GetParam();
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::remove((dir / "log").c_str());
    fake(cable, ",log-lines");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      HostMachine pc = machine(cable);
      pc.portWrite(cable.drive(), 2);  // line A pulled
      const termios any{};
      ArmTerminalRestore(::open("/dev/null", O_WRONLY), any, any, "", "");
      raise(sig);
      std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    std::vector<std::string> lines;
    for (const std::string& event : log())
      if (event.starts_with("lines ")) lines.push_back(event);
    ASSERT_GE(lines.size(), 2u) << ::testing::PrintToString(log());
    EXPECT_EQ(lines[lines.size() - 2], std::string("lines ") + cable.path + " 2");
    EXPECT_EQ(lines.back(), std::string("lines ") + cable.path + " 3");
  }
}

INSTANTIATE_TEST_SUITE_P(Fake, EachCable, ::testing::Values(Parallel, Serial), CableName);

// Faults at open: each a message that names the device, the reason and what
// to do; the port then reads as a cable with nothing attached, and nothing
// is left open.
TEST_F(FakeDevices, FaultsAtOpenSayWhatToDo) {
  const std::string noModemLines =
      ". This serial device has no modem lines (DTR, RTS, DSR, CTS), so it cannot drive the link cable: use a "
      "serial port or adapter that has them.";
  const struct {
    Cable cable;
    const char* options;
    std::string message;
  } cases[] = {
      {Parallel, ",open-error=EACCES",
       "Cannot open /dev/parport9: Permission denied. Add your user to the group lp."},
      {Serial, ",open-error=EACCES",
       "Cannot open /dev/ttyFAKE0: Permission denied. Add your user to the group dialout."},
      {Parallel, ",claim-error=EBUSY",
       "Cannot open /dev/parport9: Device or resource busy. Another program holds the port, perhaps the printer "
       "driver lp or CUPS: stop it, then try again."},
      {Serial, ",modem-error=ENOTTY", "Cannot open /dev/ttyFAKE0: Inappropriate ioctl for device" + noModemLines},
      {Serial, ",modem-error=EINVAL", "Cannot open /dev/ttyFAKE0: Invalid argument" + noModemLines},
  };
  for (const auto& [cable, options, message] : cases) {
    SCOPED_TRACE(options);
    std::remove((dir / "log").c_str());
    fake(cable, options);
    HostMachine pc = machine(cable);
    pc.portWrite(cable.drive(), 2);
    EXPECT_EQ(pc.portRead(cable.status()), 0x10);
    EXPECT_EQ(pc.takePortError(cable.base), message);
    EXPECT_FALSE(pc.portFailed());
    int open = 0;
    for (const std::string& event : log()) open += event.starts_with("open ") - event.starts_with("close ");
    EXPECT_EQ(open, 0) << ::testing::PrintToString(log());
  }
}

// Real serial and parallel devices never open under the fake, whatever the
// test names; other files open as always.
TEST_F(FakeDevices, RealLinkDevicesAreRefusedAndOtherPathsPassThrough) {
  fake(Parallel);
  for (const char* path : {"/dev/ttyS99", "/dev/parport99", "/dev/ttyUSB99"}) {
    errno = 0;
    EXPECT_EQ(::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY), -1) << path;
    EXPECT_EQ(errno, ENODEV) << path;
  }
  EXPECT_EQ(log(), (std::vector<std::string>{"refuse /dev/ttyS99", "refuse /dev/parport99", "refuse /dev/ttyUSB99"}));
  dir.write("plain", "text");
  int fd = ::open((dir / "plain").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char bytes[4] = {};
  EXPECT_EQ(::read(fd, bytes, 4), 4);
  EXPECT_EQ(::close(fd), 0);
}

}  // namespace
