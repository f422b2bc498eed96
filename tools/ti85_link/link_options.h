// The command line of ti85-link: one job and its options.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct LinkOptions {
  enum Job { Receive, Send, Screen, Test, Detect, Ports } job = Receive;
  std::string output;              // -o FILE|DIR ("-" for screen: the terminal, else stdout)
  bool force = false;              // replace files that exist
  bool split = false;              // each variable of a group in its own file
  int count = 1;                   // transfers to receive; 0 with --loop: no end
  bool watch = false;              // screen: capture again and again
  int frames = 0;                  // with watch: stop after this many; 0 no end
  unsigned intervalMs = 0;         // with watch: at least this long between requests
  std::vector<std::string> files;  // to send
  std::string port;                // "LPT1".."COM4", empty: as the settings say
  std::optional<bool> pause;       // the pause after each data byte; none: as the settings say
  double timeoutSeconds = 0;       // 0: wait until stopped
  std::string trace;               // packet trace file, "-" stderr
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// The options of these arguments (the program's name left out); none, and
// why in *why, on wrong usage.
std::optional<LinkOptions> ParseLinkOptions(const std::vector<std::string>& args, std::string* why);

// The text of --help.
extern const char LinkUsage[];
