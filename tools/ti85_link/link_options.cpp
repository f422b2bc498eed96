/*
 * Turns the argument list into one LinkOptions in two passes. A loop first reads every argument in
 * order, storing values and noting which options were typed. Then the command word is matched to a
 * job and the combination is checked, so options may stand before or after the command. Each
 * refusal goes through one helper that sets the message and yields no options, and the first
 * problem found is the one reported.
 */
#include "tools/ti85_link/link_options.h"

#include <cmath>
#include <cstdlib>

#include "platform/port_map.h"

// Every option and command listed here is also in packaging/man/ti85-link.1 (the
// man_pages test fails until it is).
const char LinkUsage[] =
    "Usage: ti85-link [OPTIONS] COMMAND [ARGUMENTS]\n"
    "Link jobs with a TI-85 over the link cable, as Tessaro does them.\n"
    "\n"
    "Commands:\n"
    "  receive [-o FILE|DIR] [--force] [--split] [--count N | --loop]\n"
    "                   wait for the calculator to send, save each transfer as a\n"
    "                   variable file (in DIR, default the current folder, named\n"
    "                   after what it holds)\n"
    "  send FILE...     send variable files one after the other\n"
    "  screen [-o FILE|DIR|-]\n"
    "                   capture the LCD as .png (default), .bmp, .pcx or .pbm\n"
    "                   (in DIR as lcd-DATE-TIME.png); -o - or no name on a\n"
    "                   terminal shows it there, -o - into a pipe or a file\n"
    "                   writes the PNG to stdout\n"
    "  screen --watch [--frames N] [--interval MS] [-o FILE.gif|DIR/|-]\n"
    "                   capture again and again until Ctrl+C (or N frames): on\n"
    "                   the terminal in place, as an animated GIF (-o - into a\n"
    "                   pipe: on stdout), or as DIR/lcd-0001.png, lcd-0002.png...;\n"
    "                   an unanswered request is made again after 2 s\n"
    "  test             test the parallel link cable (calculator off)\n"
    "  detect           find the LPT port the cable is plugged into\n"
    "  ports            list each slot: its device and cable, whether it opens now,\n"
    "                   the slot a job uses and the pause, and where each setting\n"
    "                   came from\n"
    "\n"
    "Options:\n"
    "  --port SLOT      LPT1..LPT4 or COM1..COM4 (default: the settings file's\n"
    "                   port, else the first port present)\n"
    "  --no-pause       no 1 ms pause after every data byte (three times faster)\n"
    "  --pause          the pause, even if the settings file turns it off\n"
    "  --timeout SECS   give up once no byte has moved for this long\n"
    "  --trace FILE     write every packet to FILE (- for stderr); an existing\n"
    "                   FILE is replaced only with --force\n"
    "  -q, --quiet      print errors only\n"
    "  --help, --version\n"
    "\n"
    "An -o name in a folder that is not there, or where no file can be made,\n"
    "is refused before the calculator is asked for anything.\n"
    "Ports come from TESSARO_PORTS as for the program, else from the settings\n"
    "file (~/.config/tessaro/tessaro.conf, or the file TESSARO_CONFIG names:\n"
    "ports, port and pause), else from the devices found. The command line wins\n"
    "over TESSARO_PORTS, which wins over the file. Exit status: 0 done, 1 the\n"
    "link or the calculator failed, 2 wrong usage, port map or settings file, 3\n"
    "a file could not be read or written, 130/143/129 stopped by Ctrl+C,\n"
    "SIGTERM or a hang-up.\n";

namespace {
// Reads a whole text as a finite number of at least 0. The end pointer must reach the terminator,
// so "5s" is refused, while "1e3" gives 1000. Empty text needs its own test, because strtod would
// return 0 with the end pointer already on the terminator. Infinity, NaN and overflowing values
// such as "1e999" fail isfinite.
std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}
}  // namespace

// The why pointer must not be null, since a refusal writes through it; on success the string is
// left untouched.
std::optional<LinkOptions> ParseLinkOptions(const std::vector<std::string>& args, std::string* why) {
  LinkOptions options;
  std::optional<std::string> command;
  // These flags record what was typed, which the values can't tell: "--count 1" leaves the same
  // count as no option at all, yet it must be refused for a job such as send.
  bool countGiven = false;
  bool countNumber = false, loopGiven = false;
  bool watchGiven = false;
  bool outputGiven = false;
  bool optionsEnd = false;
  auto fail = [&](const std::string& text) -> std::optional<LinkOptions> {
    *why = text;
    return std::nullopt;
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    // A reference to this element, not to the current index: when value() moves i on, arg still
    // names the option, so error messages quote the right word.
    const std::string& arg = args[i];
    // The option's value: the next argument, or what follows "=".
    auto value = [&](std::string& out) {
      // Only long options split at "=", at the first one, so "--output=a=b" gives "a=b". Nothing
      // after the sign gives an empty value but still counts as present; callers that can't use
      // that test for it.
      if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
        out = arg.substr(eq + 1);
        return true;
      }
      if (i + 1 >= args.size()) return false;
      // Moving i here keeps the loop from reading the value again as an argument. It is taken even
      // when it starts with a dash, which lets "-o -" work.
      out = args[++i];
      return true;
    };
    // For "--count=5" the name is "--count". Without "=", find returns npos and substr keeps the
    // whole word. Short options stay whole, so "-o=x" matches nothing and is refused.
    const std::string name = arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg;
    std::string text;

    // A lone "-" is an operand, not an option, and after "--" everything is. The first operand
    // becomes the command, the later ones file names: "send -- -a.85g" sends a file whose name
    // starts with a dash.
    if (optionsEnd || arg == "-" || !arg.starts_with("-")) {
      if (!command) {
        command = arg;
      } else {
        options.files.push_back(arg);
      }
    } else if (arg == "--") {
      optionsEnd = true;
    } else if (name == "--help" || arg == "-h") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--quiet" || arg == "-q") {
      options.quiet = true;
    } else if (name == "--force" || arg == "-f") {
      options.force = true;
    } else if (name == "--split") {
      options.split = true;
    } else if (name == "--no-pause" || name == "--pause") {
      // The last of the two options wins. With neither, pause stays empty and the settings decide.
      options.pause = name == "--pause";
    } else if (name == "--watch") {
      options.watch = true;
    } else if (name == "--frames") {
      std::optional<double> n = value(text) ? Number(text) : std::nullopt;
      // The floor comparison refuses fractions such as 2.5, and the upper bound keeps the
      // conversion to int in range.
      if (!n || *n < 1 || *n != std::floor(*n) || *n > 1e6) return fail("--frames needs a whole number from 1");
      options.frames = int(*n);
      watchGiven = true;
    } else if (name == "--interval") {
      std::optional<double> ms = value(text) ? Number(text) : std::nullopt;
      // Zero is accepted here, unlike for --frames; negatives were already refused by Number. The
      // bound, 3600000 ms, is one hour.
      if (!ms || *ms != std::floor(*ms) || *ms > 3.6e6) return fail("--interval needs a whole number of milliseconds");
      options.intervalMs = unsigned(*ms);
      watchGiven = true;
    } else if (name == "--loop") {
      // Zero can only come from --loop, as --count starts at 1.
      options.count = 0;
      countGiven = true;
      loopGiven = true;
    } else if (name == "--output" || arg == "-o") {
      if (!value(options.output) || options.output.empty()) return fail(arg + " needs a file or folder name");
      outputGiven = true;
    } else if (name == "--count") {
      std::optional<double> n = value(text) ? Number(text) : std::nullopt;
      if (!n || *n < 1 || *n != std::floor(*n) || *n > 1e6) return fail("--count needs a whole number from 1");
      options.count = int(*n);
      countGiven = true;
      countNumber = true;
    } else if (name == "--port") {
      std::optional<std::pair<SlotKind, int>> slot = value(text) ? ParseSlotName(text) : std::nullopt;
      if (!slot) return fail("--port needs LPT1..LPT4 or COM1..COM4");
      // Stored in the form SlotName gives, not as typed, so later lookups by name compare like
      // with like.
      options.port = SlotName(slot->first, slot->second);
    } else if (name == "--timeout") {
      std::optional<double> seconds = value(text) ? Number(text) : std::nullopt;
      // Zero is refused because in timeoutSeconds it means that there is no limit.
      if (!seconds || *seconds <= 0 || *seconds > 1e6) return fail("--timeout needs a number of seconds above 0");
      options.timeoutSeconds = *seconds;
    } else if (name == "--trace") {
      if (!value(options.trace) || options.trace.empty()) return fail("--trace needs a file name (- for stderr)");
    } else {
      return fail("unknown option " + arg);
    }
  }
  // Returned before the command is looked at, so "--help" works alone. A bad option anywhere on
  // the line has already failed in the loop.
  if (options.help || options.version) return options;
  if (!command) return fail("no command given (receive, send, screen, test, detect or ports)");

  if (*command == "receive") {
    options.job = LinkOptions::Receive;
  } else if (*command == "send") {
    options.job = LinkOptions::Send;
    if (options.files.empty()) return fail("send needs at least one file");
  } else if (*command == "screen") {
    options.job = LinkOptions::Screen;
  } else if (*command == "test") {
    options.job = LinkOptions::Test;
  } else if (*command == "detect") {
    options.job = LinkOptions::Detect;
  } else if (*command == "ports") {
    options.job = LinkOptions::Ports;
  } else {
    return fail("unknown command " + *command);
  }
  // Any operand after the command was collected as a file, whatever the job, and is judged only
  // now that the job is known. "detect x" gives "detect takes no file names: x is one too many".
  if (options.job != LinkOptions::Send && !options.files.empty()) {
    const bool writes = options.job == LinkOptions::Receive || options.job == LinkOptions::Screen;
    return fail(*command + " takes no file names" + (writes ? " (use -o)" : ": " + options.files[0] + " is one too many"));
  }
  // Both options write count and the later would silently win, so the two flags catch the pair in
  // either order.
  if (countNumber && loopGiven) return fail("--count and --loop don't go together: --loop takes calculators until stopped");
  if (options.job != LinkOptions::Receive && (options.split || countGiven))
    return fail("--split, --count and --loop belong to receive");
  if (outputGiven && options.job != LinkOptions::Receive && options.job != LinkOptions::Screen)
    return fail(*command + " writes no file: -o does not apply");
  // The check above leaves only receive and screen with an output, so this one refuses "receive -o
  // -".
  if (options.output == "-" && options.job != LinkOptions::Screen) return fail("only screen shows its result with -o -");
  if (options.watch && options.job != LinkOptions::Screen) return fail("--watch belongs to screen");
  // watchGiven is set by the two options that depend on --watch, not by --watch itself, which may
  // come later on the line; hence the check waits until here.
  if (watchGiven && !options.watch) return fail("--frames and --interval go with --watch");
  return options;
}
