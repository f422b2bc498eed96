// The receive command's two figures:
//  1. CPU share of one core while the real program shows "Waiting for
//     data..." against a silent virtual TI-85 over a Unix socket (goal under
//     3%): build/tessaro runs in a pseudo-terminal, Alt+R starts the receive,
//     and its CPU time is read from /proc over the measured seconds.
//  2. The time to receive a 32 KiB memory backup part from build/virtual-ti85
//     with --fast, through ReceiveVariables in this process (the headless
//     screen, the host machine on a virtual link), against the bound that
//     the protocol's pauses set: 1 ms after each data byte, plus the
//     calculator's bit pace when it has one (--paced adds a run at 60 us a bit).
// Usage: bench_receive [IDLE_SECONDS] [--paced]
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/port_select.h"
#include "platform/file_io.h"
#include "platform/host_machine.h"
#include "shell/ui_objects.h"
#include "ti85_vars/var_file.h"
#include "transfer/receive.h"
#include "ui/headless_backend.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_receive: %s\n", what.c_str());
  std::exit(1);
}

// Starts the virtual TI-85 with these arguments; its log goes to log.
pid_t StartCalculator(const std::vector<std::string>& args, const std::string& log) {
  std::vector<std::string> all = {(BuildDir() / "virtual-ti85").string()};
  all.insert(all.end(), args.begin(), args.end());
  all.push_back("--log");
  all.push_back(log);
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) Die("cannot start virtual-ti85");
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

void WaitForSocket(const fs::path& path) {
  for (int i = 0; i < 200 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!fs::exists(path)) Die("the virtual TI-85 did not listen on " + path.string());
}

// One command on the calculator's control socket; its answer line.
std::string Control(const fs::path& socketPath, const std::string& command) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Die("no control socket");
  std::string line = command + "\n";
  if (::write(fd, line.data(), line.size()) != ssize_t(line.size())) Die("control write failed");
  std::string answer;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') answer += c;
  ::close(fd);
  return answer;
}

// CPU seconds (user + system) a process has used so far.
double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) utime = std::stoul(field);
    if (n == 15) {
      stime = std::stoul(field);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The real program in a pseudo-terminal; what it draws is kept in `seen`.
struct ProgramInPty {
  pid_t pid = 0;
  int master = -1;
  std::string seen;

  explicit ProgramInPty(const std::string& ports) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) Die("forkpty failed");
    if (pid == 0) {
      setenv("TESSARO_PORTS", ports.c_str(), 1);
      setenv("TESSARO_CONFIG", "", 1);  // no settings file: its pause would change the figures
      setenv("TERM", "xterm-256color", 1);
      std::string program = (BuildDir() / "tessaro").string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // Reads what the program draws for up to ms milliseconds.
  void drain(int ms) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) return;
      seen.append(buffer, std::size_t(n));
    }
  }
  void waitFor(const std::string& text) {
    for (int i = 0; i < 100 && seen.find(text) == std::string::npos; ++i) drain(100);
    if (seen.find(text) == std::string::npos) Die("the program never showed \"" + text + "\"");
  }
  void type(const std::string& keys) {
    if (::write(master, keys.data(), keys.size()) != ssize_t(keys.size())) Die("pty write failed");
  }
  ~ProgramInPty() {
    kill(pid, SIGTERM);
    drain(200);
    waitpid(pid, nullptr, 0);
    ::close(master);
  }
};

void IdleFigure(const fs::path& dir, double seconds) {
  const fs::path socket = dir / "silent.sock";
  pid_t calc = StartCalculator({"--listen", socket.string(), "--no-offer"}, (dir / "silent.log").string());
  WaitForSocket(socket);
  {
    ProgramInPty program("LPT1=virtual:" + socket.string());
    program.waitFor("Recieve a file");
    program.type("\x1br");  // Alt+R
    program.waitFor("Waiting for data...");
    program.drain(300);
    const double cpu0 = ProcessCpuSeconds(program.pid);
    const Clock::time_point start = Clock::now();
    program.drain(int(seconds * 1000));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = ProcessCpuSeconds(program.pid) - cpu0;
    std::printf("waiting for data: %.2f s, the program used %.3f s CPU = %.2f%% of one core (goal < 3%%)\n", wall,
                cpu, 100.0 * cpu / wall);
    program.type("q");  // User Abort!
    program.waitFor("User Abort!");
  }
  Stop(calc);
}

// A backup whose first part is 32 KiB.
Bytes BigBackupFile() {
  constexpr std::uint16_t part1 = 32768, part2 = 256, part3 = 64;
  Bytes header;
  AppendLe16(header, part1);
  header.push_back(0x1D);
  AppendLe16(header, part2);
  AppendLe16(header, part3);
  AppendLe16(header, 0x8BF7);
  VarFile file{true, {{header, {Bytes(part1, 0x5A), Bytes(part2, 0x11), Bytes(part3, 0x22)}}}};
  std::string why;
  std::optional<Bytes> bytes = EncodeVarFile(file, &why);
  if (!bytes) Die(why);
  return *bytes;
}

void BackupPartFigure(const fs::path& dir, unsigned bitUs) {
  const fs::path file = dir / "big.85b", socket = dir / "calc.sock", control = dir / "calc.ctl";
  std::string why;
  if (!SaveFileSafely(file.string(), BigBackupFile(), &why)) Die(why);
  std::vector<std::string> args = {"--listen", socket.string(), "--control", control.string(), "--no-offer",
                                   "--send", file.string()};
  if (bitUs == 0) {
    args.push_back("--fast");
  } else {
    args.push_back("--bit-us");
    args.push_back(std::to_string(bitUs));
  }
  pid_t calc = StartCalculator(args, (dir / "calc.log").string());
  WaitForSocket(control);

  HostMachine pc({PortSlot{SlotKind::Parallel, 1, "virtual:" + socket.string(), 0x378}});
  UseMachine(pc);
  HeadlessUi ui;
  ui.endLoopsWhenIdle(true);
  ui.cancelNextFileDialog();
  LinkPort = {};
  LinkPort.lptCount = LinkPort.lptNumber = 1;
  LinkPort.lptBase = 0x378;
  LinkPort.cableKind = CableKind::Parallel;

  // The moments part 1 and part 2 first show: part 1's time, give or take
  // the five bytes before the first redraw of each.
  Clock::time_point part1At{}, part2At{};
  ui.backend().onPresent = [&] {
    const std::string& caption = TransferProgress.text();
    if (caption == "Recieving memory backup part 1" && part1At == Clock::time_point{}) part1At = Clock::now();
    if (caption == "Recieving memory backup part 2" && part2At == Clock::time_point{}) part2At = Clock::now();
  };
  std::thread user([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Control(control, "send");
  });
  openWindow(TransferWindow);
  ReceiveVariables();
  closeWindow(TransferWindow);
  user.join();
  Stop(calc);
  if (part2At == Clock::time_point{}) Die("the backup did not arrive; see " + (dir / "calc.log").string());

  const double seconds = std::chrono::duration<double>(part2At - part1At).count();
  const double bound = 32768 * (1e-3 + 8 * bitUs * 1e-6);
  std::printf("32 KiB backup part, calculator %s: %.2f s; bound %.2f s (1 ms pause a byte%s): ratio %.3f\n",
              bitUs ? "at 60 us a bit" : "--fast", seconds, bound, bitUs ? " + 8 bits at 60 us" : "",
              seconds / bound);
}

}  // namespace

int main(int argc, char** argv) {
  double idleSeconds = 5.0;
  bool paced = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--paced") == 0)
      paced = true;
    else
      idleSeconds = std::atof(argv[i]);
  }
  std::string pattern = (fs::temp_directory_path() / "tessaro-bench-receive-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) Die("mkdtemp failed");
  const fs::path dir = pattern;
  IdleFigure(dir, idleSeconds);
  BackupPartFigure(dir, 0);
  if (paced) BackupPartFigure(dir, 60);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
