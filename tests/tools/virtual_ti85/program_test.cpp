// The program over a real virtual link socket: started as a user starts it,
// driven by a PC end and its control socket, stopped by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/virtual_link.h"
#include "tests/support/child_process.h"
#include "tests/support/test_files.h"
#include "ti85_vars/var_file.h"
#include "tools/virtual_ti85/calc_packet.h"
#include "tools/virtual_ti85/samples.h"
#include "tools/virtual_ti85/screen.h"

#include "mini_pc.h"

namespace fs = std::filesystem;

namespace {

const std::string Program = TESSARO_BINARY_DIR "/virtual-ti85";

pid_t Spawn(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Kills the program if a failed assertion leaves the test early.
struct Child {
  pid_t pid;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

int WaitExit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code, or -1 while the program still runs after `ms`.
int WaitExitWithin(pid_t pid, int ms) {
  int fd = int(syscall(SYS_pidfd_open, pid, 0));
  pollfd ended{fd, POLLIN, 0};
  bool done = fd >= 0 && poll(&ended, 1, ms) == 1;
  if (fd >= 0) close(fd);
  return done ? WaitExit(pid) : -1;
}

// The PC's end of the socket, with the bit handshake; each wait is limited
// to two seconds of silence.
// The PC end over a real virtual link.
struct SocketPc : PcEnd<SocketPc> {
  VirtualLink link;
  explicit SocketPc(VirtualLinkAddress address) : link(std::move(address)) { link.start(); }

  void drive(std::uint8_t d) { link.drive(d); }
  // None when the lines stay unchanged for 2 s.
  std::optional<std::uint8_t> waitFor(LineCondition c) {
    for (;;) {
      std::uint8_t l = link.lines();
      if (c.met(l)) return l;
      if (!link.waitChange(2000)) return std::nullopt;
    }
  }
};

struct ProgramDir {
  fs::path dir;
  ProgramDir() {
    dir = fs::path(::testing::TempDir()) / ("vti85-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);  // the store folder is left for the program to make
  }
  ~ProgramDir() { fs::remove_all(dir); }
  std::string at(const char* name) const { return (dir / name).string(); }
};

TEST(VirtualTi85Program, ServesAPcOverItsSocketAndTakesCommands) {
  ProgramDir d;
  pid_t pid = Spawn({"--listen", d.at("ti85.sock"), "--fast", "--no-offer", "--quiet", "--timeout", "3000",
                     "--control", d.at("ctl.sock"), "--store", d.at("store")});
  ASSERT_GT(pid, 0);
  Child child{pid};
  {
    SocketPc pc(VirtualLinkAddress::UnixConnect(d.at("ti85.sock")));
    ASSERT_TRUE(pc.link.waitConnected(5000));

    // Screen dump.
    ASSERT_TRUE(pc.sendBytes({0x05, 0x6D, 0x00, 0x00}));
    std::optional<CalcPacket> ack = pc.receivePacket(), screen = pc.receivePacket();
    ASSERT_TRUE(ack && screen);
    ScreenBitmap home = HomeScreen();
    EXPECT_EQ(screen->data, CalcBytes(home.begin(), home.end()));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));

    // "send-var X" on the control socket: the user sends X.
    EXPECT_EQ(ControlCommand(d.at("ctl.sock"), "send-var X"), "ok");
    std::optional<CalcPacket> header = pc.receivePacket();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->data, (CalcBytes{0x0A, 0x00, 0x00, 0x01, 'X'}));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x09, 0x00, 0x00}));
    ASSERT_TRUE(pc.receivePacket());
    std::optional<CalcPacket> data = pc.receivePacket();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, TiReal(false, 0, "31415926535898"));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));
    std::optional<CalcPacket> eot = pc.receivePacket();
    ASSERT_TRUE(eot);
    EXPECT_EQ(eot->commandId, 0x92);
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));

    // The PC sends a string; it lands in the store folder.
    const CalcBytes str = {0x02, 0x00, 'O', 'K'};
    ASSERT_TRUE(pc.sendData(0x06, {0x04, 0x00, 0x0C, 0x03, 'M', 'S', 'G'}));
    ASSERT_TRUE(pc.receivePacket());
    std::optional<CalcPacket> cts = pc.receivePacket();
    ASSERT_TRUE(cts);
    EXPECT_EQ(cts->commandId, 0x09);
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));
    ASSERT_TRUE(pc.sendData(0x15, str));
    ASSERT_TRUE(pc.receivePacket());
    ASSERT_TRUE(pc.sendBytes({0x05, 0x92, 0x00, 0x00}));
    ASSERT_TRUE(pc.receivePacket());
    std::optional<Bytes> file = ReadWholeFile((d.dir / "store" / "MSG.85s").string());
    ASSERT_TRUE(file);
    VarFileCheck check = ReadVarFile(*file);
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check.file.entries.at(0).parts.at(0), str);

    EXPECT_EQ(ControlCommand(d.at("ctl.sock"), "frobnicate").rfind("error", 0), 0u);
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  child.pid = 0;
  EXPECT_FALSE(fs::exists(d.dir / "ti85.sock"));
  EXPECT_FALSE(fs::exists(d.dir / "ctl.sock"));
}

// One PC at a time: a second one is turned away at once, which it can tell
// from a far end that is not there, and the log says so; the first one is
// still served.
TEST(VirtualTi85Program, ASecondPcIsTurnedAwayWithALogLine) {
  ProgramDir d;
  pid_t pid = Spawn({"--listen", d.at("ti85.sock"), "--fast", "--no-offer", "--log", d.at("log")});
  ASSERT_GT(pid, 0);
  Child child{pid};
  SocketPc pc(VirtualLinkAddress::UnixConnect(d.at("ti85.sock")));
  ASSERT_TRUE(pc.link.waitConnected(5000));
  VirtualLink second(VirtualLinkAddress::UnixConnect(d.at("ti85.sock")));
  bool turnedAway = false;
  EXPECT_NE(second.connectNow(3000, &turnedAway), "");
  EXPECT_TRUE(turnedAway);
  std::string log;
  for (int tries = 0; tries < 500 && log.find("turned a second PC away") == std::string::npos; ++tries) {
    poll(nullptr, 0, 10);
    std::optional<Bytes> bytes = ReadWholeFile(d.at("log"));
    log = bytes ? std::string(bytes->begin(), bytes->end()) : "";
  }
  EXPECT_NE(log.find("virtual-ti85: turned a second PC away: the link has one already"), std::string::npos) << log;
  ASSERT_TRUE(pc.sendBytes({0x05, 0x6D, 0x00, 0x00}));
  EXPECT_TRUE(pc.receivePacket());
}

// A second calculator given the control socket of a running one refuses to
// start and leaves that socket to its owner.
TEST(VirtualTi85Program, AControlSocketInUseIsLeftToItsOwner) {
  ProgramDir d;
  pid_t pid = Spawn({"--listen", d.at("ti85.sock"), "--fast", "--no-offer", "--quiet", "--control", d.at("ctl.sock")});
  ASSERT_GT(pid, 0);
  Child child{pid};
  {
    // Its answer to a screen request shows it runs, control socket and all.
    SocketPc pc(VirtualLinkAddress::UnixConnect(d.at("ti85.sock")));
    ASSERT_TRUE(pc.link.waitConnected(5000));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x6D, 0x00, 0x00}));
    ASSERT_TRUE(pc.receivePacket() && pc.receivePacket());
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));
  }
  Child second{Spawn({"--listen", d.at("other.sock"), "--quiet", "--control", d.at("ctl.sock")})};
  ASSERT_EQ(WaitExitWithin(second.pid, 10000), 1);
  second.pid = 0;
  EXPECT_EQ(ControlCommand(d.at("ctl.sock"), "status").rfind("ok: ", 0), 0u);
  EXPECT_FALSE(fs::exists(d.dir / "other.sock"));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  child.pid = 0;
}

// A free TCP port on the loopback, as the kernel hands one out.
std::uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

TEST(VirtualTi85Program, ListensOnTcpLoopbackOnRequest) {
  const std::uint16_t port = FreePort();
  pid_t pid = Spawn({"--listen-tcp", std::to_string(port), "--fast", "--no-offer", "--quiet"});
  ASSERT_GT(pid, 0);
  Child child{pid};
  {
    SocketPc pc(VirtualLinkAddress::TcpConnect("127.0.0.1", port));
    ASSERT_TRUE(pc.link.waitConnected(5000));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x6D, 0x00, 0x00}));
    std::optional<CalcPacket> ack = pc.receivePacket(), screen = pc.receivePacket();
    ASSERT_TRUE(ack && screen);
    EXPECT_EQ(screen->data.size(), 1024u);
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));
  }
  kill(pid, SIGINT);
  EXPECT_EQ(WaitExit(pid), 0);
  child.pid = 0;
}

// The newcomer's setting in real time: the calculator offers by itself, and
// a PC that starts a screen request in the middle of an offer still gets it.
TEST(VirtualTi85Program, ScreenRequestDuringItsOwnOffer) {
  ProgramDir d;
  pid_t pid = Spawn({"--listen", d.at("ti85.sock"), "--offer-every", "1", "--timeout", "1000", "--quiet"});
  ASSERT_GT(pid, 0);
  Child child{pid};
  {
    SocketPc pc(VirtualLinkAddress::UnixConnect(d.at("ti85.sock")));
    ASSERT_TRUE(pc.link.waitConnected(5000));
    ASSERT_TRUE(pc.waitFor(LineCondition::Low(CalcLine::A))) << "the calculator offers within a second";
    ASSERT_TRUE(pc.sendBytes({0x05, 0x6D, 0x00, 0x00}));
    std::optional<CalcPacket> ack = pc.receivePacket();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->commandId, 0x56);
    std::optional<CalcPacket> screen = pc.receivePacket();
    ASSERT_TRUE(screen);
    ScreenBitmap home = HomeScreen();
    EXPECT_EQ(screen->data, CalcBytes(home.begin(), home.end()));
    ASSERT_TRUE(pc.sendBytes({0x05, 0x56, 0x00, 0x00}));
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitExit(pid), 0);
  child.pid = 0;
}

TEST(VirtualTi85Program, BadCommandLinesStopWithCode2) {
  ProgramDir d;
  fs::path notTi85 = d.dir / "note.85n";
  {
    std::FILE* f = std::fopen(notTi85.c_str(), "w");
    std::fputs("hello", f);
    std::fclose(f);
  }
  const std::vector<std::vector<std::string>> cases = {
      {"--frobnicate"},
      {"--listen-tcp", "70000"},
      {"--screen", d.at("missing.pbm")},
      {"--send", notTi85.string()},
      {"--refuse", "maybe"},
      {"--memory", "60000"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--listen", d.at("never.sock")});
    pid_t pid = Spawn(all);
    EXPECT_EQ(WaitExit(pid), 2);
  }
}

// What the standard output can't take is said, and the program stops: a
// script that starts it behind a GrayLink would never learn its path.
TEST(VirtualTi85Program, AStandardOutputThatCantBeWrittenStopsIt) {
  ProgramDir d;
  for (const std::string& args : {std::string("--version"), std::string("--help"),
                                  "--graylink --quiet --no-offer --listen " + d.at("never.sock")}) {
    SCOPED_TRACE(args);
    Process program("/bin/sh", {"-c", "exec " + Program + " " + args + " >/dev/full"}, d.dir.string());
    EXPECT_EQ(program.finish(), 1);
    // The help is longer than the stream's buffer: its first part failed
    // while it was written, and only that a write failed is known.
    EXPECT_EQ(program.err, args == "--help" ? "virtual-ti85: can't write the standard output: a write to it failed\n"
                                           : "virtual-ti85: can't write the standard output: No space left on device\n");
  }
  Process large(Program, {"--memory", "28264", "--listen", d.at("never.sock")}, d.dir.string());
  EXPECT_EQ(large.finish(), 2);
  EXPECT_EQ(large.err, "virtual-ti85: --memory: at most 28263 bytes: a TI-85's variables and their table fit between "
                       "8BF7h and FA6Fh, with the last answer Ans (see --help)\n");
}

}  // namespace
