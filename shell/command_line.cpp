/*
 * Scans the arguments once, left to right, writing port and pause choices straight into *choices
 * and only noting help and version. A usage error ends the scan at once, so it wins even over an
 * earlier --help. Help and version are answered after the scan, help first; with neither, the
 * empty result lets the program start.
 */
#include "shell/command_line.h"

#include <cstdio>
#include <string>

#include "platform/port_map.h"
#include "platform/version.h"

namespace {

// Every option and command listed here is also in packaging/man/tessaro.1 (the
// man_pages test fails until it is).
const char* const Usage =
    "Usage: tessaro [--port SLOT] [--pause | --no-pause] | --help | --version\n"
    "Links this PC to a TI-85 calculator over a link cable, full screen in this\n"
    "terminal: receive variables and backups, send variable files, capture the\n"
    "calculator's screen and test the cable. F1 in the program opens its help.\n"
    "\n"
    "Options:\n"
    "  --port SLOT  start with LPT1..LPT4 or COM1..COM4 (default: the settings\n"
    "               file's port, else the first port present)\n"
    "  --pause      the 1 ms pause after every data byte (the default)\n"
    "  --no-pause   no pause: transfers take about a third of the time\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "The link ports come from TESSARO_PORTS, for example\n"
    "TESSARO_PORTS=LPT1=/dev/parport0 or TESSARO_PORTS=COM1=/dev/ttyUSB0, else\n"
    "from the settings file (~/.config/tessaro/tessaro.conf, or the file\n"
    "TESSARO_CONFIG names), else the program looks for the ports itself. The\n"
    "command line wins over TESSARO_PORTS, which wins over the file. Link >\n"
    "Link Cable Settings (Ctrl+K) sets them and saves the file. See tessaro(1).\n";

// Returns the exit status 2 so that a caller can report and leave in one statement.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "tessaro: %s\nTry 'tessaro --help'.\n", what.c_str());
  return 2;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, char** argv, LinkChoices* choices) {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Without a '=' find gives npos, and substr then keeps the whole argument.
    const std::string name = arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
    if (name == "--help" || arg == "-h") {
      help = true;
    } else if (name == "--version") {
      version = true;
    } else if (name == "--pause" || name == "--no-pause") {
      // A later --pause or --no-pause replaces an earlier one.
      choices->pause = name == "--pause";
    } else if (name == "--port") {
      std::string value;
      // "--port=COM1" is longer than the six characters of its name, so the value starts at index
      // 7: "COM1". "--port COM1" takes the next argument instead, and ++i keeps the loop from
      // reading it again. "--port=" gives an empty value and leaves the next argument alone.
      if (arg.size() > name.size()) value = arg.substr(name.size() + 1);
      else if (i + 1 < argc) value = argv[++i];
      std::optional<std::pair<SlotKind, int>> slot = ParseSlotName(value);
      if (!slot) return UsageError("--port needs LPT1..LPT4 or COM1..COM4");
      // Stores the name rebuilt from the parsed kind and number, not the text as typed.
      choices->port = SlotName(slot->first, slot->second);
    } else {
      return UsageError((arg.starts_with("-") ? "unknown option " : "unexpected argument ") + arg);
    }
  }
  if (help) {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (version) {
    std::fputs(VersionLine("tessaro").c_str(), stdout);
    return 0;
  }
  return std::nullopt;
}
