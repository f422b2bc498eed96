#include "shell/command_line.h"

#include <cstdio>
#include <string>

#include "platform/version.h"

namespace {

// Every option and command listed here is also in packaging/man/tessaro.1 (the
// man_pages test fails until it is).
const char* const Usage =
    "Usage: tessaro [--help | --version]\n"
    "Links this PC to a TI-85 calculator over a link cable, full screen in this\n"
    "terminal: receive variables and backups, send variable files, capture the\n"
    "calculator's screen and test the cable. F1 in the program opens its help.\n"
    "\n"
    "Options:\n"
    "  --help      show this text and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "The link ports come from TESSARO_PORTS, for example\n"
    "TESSARO_PORTS=LPT1=/dev/parport0 or TESSARO_PORTS=COM1=/dev/ttyUSB0; without\n"
    "it the program looks for the ports itself. See tessaro(1).\n";

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string arg = argv[1];
  if (argc == 2 && (arg == "--help" || arg == "-h")) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (argc == 2 && arg == "--version") {
    std::fputs(VersionLine("tessaro").c_str(), stdout);
    return 0;
  }
  // The first argument that is not one of the two, or the one too many.
  const std::string wrong = arg == "--help" || arg == "-h" || arg == "--version" ? argv[2] : arg;
  std::fprintf(stderr, "tessaro: %s %s\nTry 'tessaro --help'.\n",
               wrong.starts_with("-") ? "unknown option" : "unexpected argument", wrong.c_str());
  return 2;
}
