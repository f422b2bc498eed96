// virtual-ti85: a TI-85 at the far end of a virtual link cable. It listens
// on a Unix socket (or TCP on 127.0.0.1), or sits behind a GrayLink on a
// pseudo-terminal, holds sample variables, sends them
// when its user "presses SEND" (by itself every few seconds, or on command),
// receives what the PC sends, and answers screen requests.
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/standard_output.h"
#include "platform/version.h"
#include "platform/virtual_link.h"
#include "tools/virtual_ti85/calc_files.h"
#include "tools/virtual_ti85/calculator.h"
#include "tools/virtual_ti85/control.h"
#include "tools/virtual_ti85/graylink_lines.h"
#include "tools/virtual_ti85/samples.h"
#include "tools/virtual_ti85/socket_lines.h"

namespace {

// Turns the command line into settings and a list of starting faults, then wires one front (socket
// or GrayLink) to a Calculator and runs it on its own thread. Options are only recorded while they
// are parsed; pictures, files and folders are loaded next, then the link opens, and last the
// faults are applied before the calculator runs. Commands from stdin and the control socket have a
// thread each and act on the same Calculator. The main thread sleeps in sigwait, and a signal or
// the "quit" command starts the one shutdown path: stop the front, join the calculator, then fire
// stopFd to end the command threads.
constexpr const char* DefaultSocket = "/tmp/virtual-ti85.sock";

// Every option and command listed here is also in packaging/man/virtual-ti85.1 (the
// man_pages test fails until it is).
const char* const Usage =
    "usage: virtual-ti85 [options]\n"
    "  --listen PATH         Unix socket to wait on (default /tmp/virtual-ti85.sock)\n"
    "  --listen-tcp PORT     TCP port on 127.0.0.1 instead\n"
    "  --graylink            behind a GrayLink instead: open a pseudo-terminal whose bytes are\n"
    "                        link bytes, and print its path (TESSARO_PORTS=COM1=graylink:PATH)\n"
    "  --store DIR           write each received variable (or backup) there as a TI-85 file\n"
    "  --screen FILE         128x64 PBM or PNG picture for screen dumps (default: a home screen)\n"
    "  --screen-cycle FOLDER the folder's 128x64 PBM/PNG pictures in turn, by name: the next\n"
    "                        after each screen dump, or each for --screen-every MS\n"
    "  --screen-every MS     with --screen-cycle: change the picture this often instead\n"
    "  --send FILE...        what SEND sends, one file per press, in turn (default: the samples)\n"
    "  --no-samples          start with an empty memory\n"
    "  --offer-every SEC     press SEND by itself this often while idle (default 5; 0 never)\n"
    "  --no-offer            the same as --offer-every 0\n"
    "  --trace FILE          packet trace to FILE ('-' for stderr)\n"
    "  --fast                no bit timing (as fast as the PC answers)\n"
    "  --bit-us N            microseconds per bit (default 60)\n"
    "  --timeout MS          per-wait time-out (default 1500; 0 none)\n"
    "  --decide-delay MS     think this long before accepting or refusing a variable\n"
    "  --memory BYTES        room for variables (default 28000, at most 28263)\n"
    "  --on-conflict overwrite|skip|exit     a received name already in memory\n"
    "  --refuse skip|exit|memory|CODE        refuse the next variable (repeatable)\n"
    "  --bad-checksum N      spoil the checksum of the first N data packets sent\n"
    "  --resend N            answer the PC's first N data-bearing packets with 0x5A\n"
    "  --on-bad-checksum resend|abort        after its own 0x5A: take the packet again (default) or give up\n"
    "  --machine-id HEX      machine id of the calculator's packets (default 85)\n"
    "  --stall-after BITS    stop answering after BITS bits, until 'resume'\n"
    "  --off                 start switched off\n"
    "  --answer-lines        start left on, answering every pull with the error signal\n"
    "  --hold-low A|B|both   the cable holds these lines low from the start\n"
    "  --no-recv             not in LINK RECV: variable headers get no answer\n"
    "  --control PATH        Unix socket taking commands, one a line\n"
    "  --stdin               take commands from stdin too\n"
    "  --quiet               no log lines on stderr\n"
    "  --log FILE            log lines to FILE instead of stderr\n"
    "  --help, --version     this text, or the version, and exit\n"
    "Commands (stdin, control socket):\n";

// main both blocks this set and waits on it. It has to contain SIGTERM, since that is what "quit"
// in ServeCommands raises to reach the shutdown.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

// Accepts text only if strtoul uses all of it: "60" passes, "60ms" leaves end at 'm' and fails.
// The first test is needed because strtoul takes "-1" and wraps it to a huge value, and turns ""
// into 0 with end already at the terminator. *value may be overwritten even when the answer is
// false.
bool Number(const char* text, unsigned long* value, int base = 10) {
  if (!text || !*text || *text == '-') return false;
  char* end = nullptr;
  // strtoul sets errno on overflow but does not clear it on success, so an older error would make
  // a good number fail.
  errno = 0;
  *value = std::strtoul(text, &end, base);
  return errno == 0 && *end == '\0';
}

// Whether what went to the standard output (the help, the version, the
// GrayLink's path) got there; said when not. Closes it: nothing else goes there.
bool OutputWritten() { return CloseStandardOutput("virtual-ti85"); }

// Exit status 2 marks a bad option or an unusable option file; a link or control socket that
// cannot be opened ends main with 1. Because this never returns, callers can use the checked value
// straight after it.
[[noreturn]] void BadOption(const std::string& why) {
  std::fprintf(stderr, "virtual-ti85: %s (see --help)\n", why.c_str());
  std::exit(2);
}

// Reads command lines from fd until stopFd fires or the input ends; answers
// go to replyFd (none for -1).
void ServeCommands(Calculator& calc, int fd, int replyFd, int stopFd) {
  // Holds input across reads, because a read may end inside a line. After "off\r\nsta" the loop
  // below runs "off" and keeps "sta" until its newline comes; a last line without a newline is not
  // run.
  std::string pending;
  char buf[512];
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      // An interrupted poll says nothing about the descriptors, so it is tried again; other errors
      // end the service.
      if (errno == EINTR) continue;
      return;
    }
    // Looked at before the input, so that a client that keeps sending cannot delay the shutdown.
    if (fds[1].revents) return;
    ssize_t n = read(fd, buf, sizeof buf);
    // 0 is the end of input and a negative count a failed read; both end this client or stdin.
    if (n <= 0) return;
    pending.append(buf, std::size_t(n));
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      // Lets lines ending in CR LF work: the CR would otherwise be part of the last word.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string answer;
      if (line == "quit") {
        // The signal goes to the whole process, where every thread has it blocked, so it stays
        // pending until main's sigwait takes it. This thread goes on, answers "ok" and leaves at
        // its next poll, once stopFd is written.
        kill(getpid(), SIGTERM);
        answer = "ok";
      } else {
        answer = RunControlCommand(calc, line);
      }
      answer += "\n";
      // Without a reply descriptor successful answers are dropped, and only those starting with
      // "error" are shown, on stderr. A failed write is ignored: a client may leave without
      // reading its answer.
      if (replyFd >= 0) (void)!write(replyFd, answer.data(), answer.size());
      else if (answer.rfind("error", 0) == 0) std::fputs(answer.c_str(), stderr);
    }
  }
}

// The control socket: one client at a time, a line of answer per command.
void ServeControlSocket(Calculator& calc, int listener, int stopFd) {
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    int client = accept(listener, nullptr, nullptr);
    // A client can be gone again before accept; going back to poll also looks at stopFd again.
    if (client < 0) continue;
    // Returns when the client closes or when stopFd fires. In the second case the poll above sees
    // stopFd still readable, as nobody reads it, and this loop ends too.
    ServeCommands(calc, client, client, stopFd);
    close(client);
  }
}

}  // namespace

int main(int argc, char** argv) {
  VirtualLinkAddress address = VirtualLinkAddress::UnixListen(DefaultSocket);
  CalcSettings settings;
  // The same as --offer-every 5, in microseconds; --offer-every and --no-offer both write this
  // field, so the later one on the command line wins.
  settings.offerEveryUs = 5'000'000;
  std::string screenFile, screenFolder, traceFile, controlPath, logFile;
  unsigned long screenEveryMs = 0;
  std::vector<std::string> sendFiles;
  std::vector<std::uint8_t> refusals;
  unsigned long badChecksums = 0, resends = 0;
  // Optional because 0 bits is a value a user can give, unlike the two counts above, where 0 means
  // no fault.
  std::optional<unsigned long> stallAfter;
  std::uint8_t heldLow = 0;
  bool startOff = false, answerLines = false, useStdin = false, quiet = false, samples = true;
  bool graylink = false;

  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    // Steps i onto the value, so the loop's own ++i goes on to the next option: with "--listen" at
    // 1 the value is argv[2] and parsing continues at 3. A value may itself start with '-', as
    // "--trace -" needs.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) BadOption(opt + " needs a value");
      return argv[++i];
    };
    auto number = [&](int base = 10) {
      const char* text = value();
      unsigned long n;
      if (!Number(text, &n, base)) BadOption(opt + ": not a number: " + text);
      return n;
    };
    if (opt == "--help" || opt == "-h") {
      std::printf("%s%s", Usage, ControlHelp);
      return OutputWritten() ? 0 : 1;
    } else if (opt == "--version") {
      std::fputs(VersionLine("virtual-ti85").c_str(), stdout);
      return OutputWritten() ? 0 : 1;
    } else if (opt == "--listen") {
      address = VirtualLinkAddress::UnixListen(value());
    } else if (opt == "--listen-tcp") {
      unsigned long port = number();
      // Checked before the cast to 16 bits, which would turn 65536 into 0.
      if (port == 0 || port > 65535) BadOption("--listen-tcp: port out of range");
      address = VirtualLinkAddress::TcpListen(std::uint16_t(port));
    } else if (opt == "--graylink") {
      graylink = true;
    } else if (opt == "--store") {
      settings.storeDir = value();
    } else if (opt == "--screen") {
      screenFile = value();
    } else if (opt == "--screen-cycle") {
      screenFolder = value();
    } else if (opt == "--screen-every") {
      screenEveryMs = number();
    } else if (opt == "--send") {
      while (i + 1 < argc && argv[i + 1][0] != '-') sendFiles.push_back(argv[++i]);
      // The loop above stops at the first argument starting with '-', so "--send a.85n b.85l
      // --fast" takes two files and leaves --fast to the outer loop.
      if (sendFiles.empty()) BadOption("--send needs files");
    } else if (opt == "--no-samples") {
      samples = false;
    } else if (opt == "--offer-every") {
      settings.offerEveryUs = std::uint64_t(number()) * 1'000'000;
    } else if (opt == "--no-offer") {
      settings.offerEveryUs = 0;
    } else if (opt == "--trace") {
      traceFile = value();
    } else if (opt == "--fast") {
      settings.timing.bitUs = 0;
    } else if (opt == "--bit-us") {
      settings.timing.bitUs = number();
    } else if (opt == "--timeout") {
      settings.timing.timeoutUs = std::uint64_t(number()) * 1000;
    } else if (opt == "--decide-delay") {
      settings.decideDelayUs = std::uint64_t(number()) * 1000;
    } else if (opt == "--memory") {
      settings.memoryBytes = number();
      // An empty string means the size is acceptable; otherwise it is the reason to print.
      if (std::string problem = MemoryBytesProblem(settings.memoryBytes); !problem.empty()) {
        BadOption("--memory: " + problem);
      }
    } else if (opt == "--on-conflict") {
      const std::string rule = value();
      if (rule == "overwrite") settings.onConflict = ConflictRule::Overwrite;
      else if (rule == "skip") settings.onConflict = ConflictRule::Skip;
      else if (rule == "exit") settings.onConflict = ConflictRule::Exit;
      else BadOption("--on-conflict overwrite|skip|exit");
    } else if (opt == "--refuse") {
      std::uint8_t code;
      if (!ParseRefuseCode(value(), &code)) BadOption("--refuse skip|exit|memory|CODE");
      refusals.push_back(code);
    } else if (opt == "--bad-checksum") {
      badChecksums = number();
    } else if (opt == "--resend") {
      resends = number();
    } else if (opt == "--on-bad-checksum") {
      std::optional<ChecksumRule> rule = ParseChecksumRule(value());
      if (!rule) BadOption("--on-bad-checksum resend|abort");
      settings.onBadChecksum = *rule;
    } else if (opt == "--machine-id") {
      // Read in base 16, so "85" means 0x85 (133), not decimal 85.
      unsigned long id = number(16);
      if (id > 255) BadOption("--machine-id: one byte in hex");
      settings.machineId = std::uint8_t(id);
    } else if (opt == "--stall-after") {
      stallAfter = number();
    } else if (opt == "--off") {
      startOff = true;
    } else if (opt == "--answer-lines") {
      answerLines = true;
    } else if (opt == "--hold-low") {
      // ParseHeldLines also knows "none", which gives 0; as a starting fault that is refused.
      if (!ParseHeldLines(value(), &heldLow) || heldLow == 0) BadOption("--hold-low A|B|both");
    } else if (opt == "--no-recv") {
      settings.receiving = false;
    } else if (opt == "--control") {
      controlPath = value();
    } else if (opt == "--stdin") {
      useStdin = true;
    } else if (opt == "--quiet") {
      quiet = true;
    } else if (opt == "--log") {
      logFile = value();
    } else {
      BadOption("unknown option " + opt);
    }
  }

  ScreenBitmap screen = HomeScreen();
  if (!screenFile.empty()) {
    std::string why;
    std::optional<ScreenBitmap> picture = LoadScreenPicture(screenFile, &why);
    if (!picture) BadOption("--screen: " + why);
    screen = *picture;
  }
  std::optional<std::vector<ScreenBitmap>> screens;
  if (!screenFolder.empty()) {
    std::string why;
    screens = LoadScreenFolder(screenFolder, &why);
    if (!screens) BadOption("--screen-cycle: " + why);
  } else if (screenEveryMs) {
    BadOption("--screen-every goes with --screen-cycle");
  }
  std::vector<SendJob> cycle;
  for (const std::string& path : sendFiles) {
    std::string why;
    std::optional<SendJob> job = JobFromFile(path, &why);
    if (!job) BadOption("--send: " + why);
    cycle.push_back(std::move(*job));
  }
  if (!settings.storeDir.empty()) {
    std::error_code error;
    // With an error_code this reports a failure instead of throwing; a folder that already exists
    // is no error.
    std::filesystem::create_directories(settings.storeDir, error);
    if (error) BadOption("--store: cannot make " + settings.storeDir + ": " + error.message());
  }
  std::FILE* logStream = quiet ? nullptr : stderr;
  if (!logFile.empty()) {
    // A log file is used even with --quiet, which only takes away the stderr default. It is
    // appended to, whereas the trace file below starts empty on every run.
    logStream = std::fopen(logFile.c_str(), "a");
    if (!logStream) BadOption("--log: cannot write " + logFile);
  }
  std::FILE* traceStream = nullptr;
  if (traceFile == "-") {
    traceStream = stderr;
  } else if (!traceFile.empty()) {
    traceStream = std::fopen(traceFile.c_str(), "w");
    if (!traceStream) BadOption("--trace: cannot write " + traceFile);
  }

  // Only the main thread takes the stop signals, by sigwait below.
  sigset_t stopSignals = StopSignals();
  // New threads inherit the signal mask, so this must come before the first std::thread. A thread
  // without it could take SIGTERM by the default action and end the process with no shutdown.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a client that has closed its socket then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // Both fronts are constructed but only the chosen one is started; with --graylink the socket
  // address goes unused.
  SocketLines socketLines(address);
  GrayLinkLines grayLinkLines;
  CalcLines& lines = graylink ? static_cast<CalcLines&>(grayLinkLines) : socketLines;
  std::string why = graylink ? grayLinkLines.start() : socketLines.start();
  if (!why.empty()) {
    std::fprintf(stderr, "virtual-ti85: %s\n", why.c_str());
    return 1;
  }
  if (graylink) {
    // The one line on stdout, for scripts that start the calculator: with
    // it lost, nobody can find the calculator.
    std::printf("%s\n", grayLinkLines.ttyPath().c_str());
    if (!OutputWritten()) {
      grayLinkLines.stop();
      return 1;
    }
  }
  // Stays -1 without --control, which below means no control thread and no socket file to remove.
  int controlFd = -1;
  UnixSocketFile controlFile;
  if (!controlPath.empty()) {
    std::string why;
    // Opened before any thread exists, so that a failure can simply return: destroying a
    // std::thread that is still joinable would terminate the process.
    controlFd = ListenUnixSocket(controlPath, 4, &controlFile, &why);
    if (controlFd < 0) {
      std::fprintf(stderr, "virtual-ti85: %s\n", why.c_str());
      return 1;
    }
  }

  Calculator calc(lines, settings, screen);
  calc.trace.setKeep(false);
  calc.trace.setSink(traceStream);
  // The handlers are set before the calculator thread starts, and flush after each line so that a
  // log file can be followed while the program runs.
  if (logStream)
    socketLines.onNotice = [logStream](const std::string& text) {
      std::fprintf(logStream, "virtual-ti85: %s\n", text.c_str());
      std::fflush(logStream);
    };
  if (logStream)
    calc.onEvent = [logStream](const CalcEvent& e) {
      if (e.kind == CalcEvent::Kind::Note) return;
      std::fprintf(logStream, "virtual-ti85: %s\n", e.text.c_str());
      std::fflush(logStream);
    };
  std::vector<CalcVariable> vars = samples ? SampleVariables() : std::vector<CalcVariable>{};
  calc.setMemory(vars);
  // Files given with --send replace the sample cycle, but the samples still fill the memory unless
  // --no-samples is given.
  calc.setSendCycle(cycle.empty() ? SampleCycle(vars) : cycle);
  for (std::uint8_t code : refusals) calc.refuseNext(code);
  if (badChecksums) calc.badChecksumNext(unsigned(badChecksums));
  if (resends) calc.resendNext(unsigned(resends));
  if (stallAfter) calc.stallAfterBits(*stallAfter);
  if (startOff) calc.powerOff();
  if (answerLines) calc.answerLines(true);
  if (heldLow) calc.holdLinesLow(heldLow);
  // Milliseconds to microseconds: --screen-every 500 passes 500000. Without that option 0 is
  // passed, for a change after each screen dump.
  if (screens) calc.setScreenCycle(std::move(*screens), std::uint64_t(screenEveryMs) * 1000);

  if (logStream) {
    if (graylink) {
      std::fprintf(logStream, "virtual-ti85: behind a GrayLink; point the PC at it with TESSARO_PORTS=COM1=graylink:%s\n",
                   grayLinkLines.ttyPath().c_str());
    } else {
      const std::string device = address.transport == VirtualLinkAddress::Transport::UnixListen
                                     ? "virtual:" + address.path
                                     : "tcp:127.0.0.1:" + std::to_string(address.port);
      std::fprintf(logStream, "virtual-ti85: listening; point the PC at it with TESSARO_PORTS=LPT1=%s\n", device.c_str());
    }
    std::fflush(logStream);
  }

  // The settings and faults from the command line are all in place by now, so they hold from the
  // calculator's first wait.
  std::thread calcThread([&] { calc.run(); });
  int stopFd = eventfd(0, EFD_CLOEXEC);
  std::thread stdinThread, controlThread;
  if (useStdin) stdinThread = std::thread([&] { ServeCommands(calc, 0, -1, stopFd); });
  if (controlFd >= 0) controlThread = std::thread([&] { ServeControlSocket(calc, controlFd, stopFd); });

  int signalNumber = 0;
  // Sleeps until SIGINT or SIGTERM is pending; one that arrived during the start, while blocked,
  // is taken at once.
  sigwait(&stopSignals, &signalNumber);

  if (graylink)
    grayLinkLines.stop();
  else
    socketLines.stop();
  // Needs the stop above: it makes the front's waits return Stopped, without which the
  // calculator's thread could wait on and this join would hang.
  calcThread.join();
  // An eventfd stays readable until it is read, and neither command thread reads it, so this
  // single write ends both.
  std::uint64_t one = 1;
  (void)!write(stopFd, &one, sizeof one);
  // A thread that was never started is not joinable, so options left out need no flag here.
  if (stdinThread.joinable()) stdinThread.join();
  if (controlThread.joinable()) controlThread.join();
  // Closed only after the control thread is joined, since that thread polls and accepts on this
  // descriptor.
  if (controlFd >= 0) {
    close(controlFd);
    RemoveUnixSocketFile(controlPath, controlFile);
  }
  // "--trace -" shares stderr, which is not this code's to close; the log stream is treated the
  // same way.
  if (traceStream && traceStream != stderr) std::fclose(traceStream);
  if (logStream && logStream != stderr) std::fclose(logStream);
  return 0;
}
