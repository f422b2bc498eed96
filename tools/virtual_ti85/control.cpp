/*
 * Turns one line of text into calls on a Calculator and answers with a string that begins with
 * "ok" or "error: ". RunControlCommand splits the line into a verb and its arguments, and the
 * small parsers turn words into line masks, refusal codes, rules and numbers. Arguments are
 * checked before the calculator is told to change or send something, so an "error" reply means the
 * command had no effect on it. Changes are queued for the calculator's thread, so "ok" says that a
 * command was accepted, not that it has been carried out. The text in ControlHelp is what the
 * "help" command returns.
 */
#include "tools/virtual_ti85/control.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include "tools/virtual_ti85/calc_files.h"
#include "tools/virtual_ti85/samples.h"

// Every option and command listed here is also in packaging/man/virtual-ti85.1 (the
// man_pages test fails until it is).
const char* const ControlHelp =
    "  send                  press SEND: the next job of the cycle\n"
    "  send FILE...          send the variables of these files in one transfer (or one backup file)\n"
    "  send-var NAME...      send these variables from memory in one transfer\n"
    "  send-backup           send the memory backup (made from the variables it holds)\n"
    "  refuse skip|exit|memory|CODE [COUNT]   refuse the next variable(s) the PC sends\n"
    "  accept                forget pending refusals\n"
    "  conflict overwrite|skip|exit           what a name already in memory does\n"
    "  memory BYTES          room for variables (at most 28263)\n"
    "  delay MS              think this long before accepting or refusing\n"
    "  recv on|off           answer variable headers (LINK RECV) or not\n"
    "  bad-checksum [N]      spoil the checksum of the next N data packets sent\n"
    "  resend [N]            answer the PC's next N data-bearing packets with 0x5A\n"
    "  on-bad-checksum resend|abort           after its own 0x5A: take the packet again, or give up\n"
    "  machine-id HEX        machine id of the calculator's packets (85 normally)\n"
    "  stall BITS            stop answering after BITS more bits, until resume\n"
    "  resume                leave a stall, abandoning the transfer\n"
    "  off | on              switch the calculator off (deaf to the link) or on\n"
    "  answer-lines on|off   left on: answer every pull with the error signal (a cable test fails)\n"
    "  hold-low A|B|both|none  the cable holds these lines low (A white, B red)\n"
    "  offer SECONDS         press SEND by itself this often (0: never)\n"
    "  timeout MS            per-wait time-out (0: none)\n"
    "  screen FILE|home      the picture of the screen dump\n"
    "  screen-cycle FOLDER [MS]  the folder's PBM/PNG pictures in turn: one per dump, or MS each\n"
    "  busy MS               deaf to the link this long, as while running a program (0 ends it)\n"
    "  status                what the calculator holds\n";

namespace {
// Accepts a word only if strtoul consumes all of it: "12" passes, "12x" fails. *value is written
// even on failure (12 for "12x"), so callers must go by the result, not by the number. An empty
// word leaves *value untouched.
bool ParseNumber(const std::string& word, unsigned long* value, int base = 10) {
  if (word.empty()) return false;
  char* end = nullptr;
  *value = std::strtoul(word.c_str(), &end, base);
  // The minus sign needs its own test because strtoul accepts "-1" and wraps it to a huge unsigned
  // value.
  return end && *end == '\0' && word[0] != '-';
}
}  // namespace

// The result is a mask of CalcLine bits, with Idle standing for both lines and 0 for neither. An
// unknown word returns false and leaves *lines as it was.
bool ParseHeldLines(const std::string& word, std::uint8_t* lines) {
  if (word == "A" || word == "a") *lines = CalcLine::A;
  else if (word == "B" || word == "b") *lines = CalcLine::B;
  else if (word == "both") *lines = CalcLine::Idle;
  else if (word == "none") *lines = 0;
  else return false;
  return true;
}

// Takes a name or a decimal number from 0 to 255. Hex is refused: for "0x24" the base 10 parse
// stops at the x.
bool ParseRefuseCode(const std::string& word, std::uint8_t* code) {
  if (word == "exit") *code = RefuseCode::Exit;
  else if (word == "skip") *code = RefuseCode::Skip;
  else if (word == "memory") *code = RefuseCode::OutOfMemory;
  else {
    unsigned long n;
    // The range is tested before the cast, which would otherwise turn 256 into code 0.
    if (!ParseNumber(word, &n) || n > 255) return false;
    *code = std::uint8_t(n);
  }
  return true;
}

std::optional<ChecksumRule> ParseChecksumRule(const std::string& word) {
  if (word == "resend") return ChecksumRule::Resend;
  if (word == "abort") return ChecksumRule::Abort;
  return std::nullopt;
}

std::string RunControlCommand(Calculator& calc, const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::vector<std::string> args;
  // Arguments are split at whitespace and there is no quoting, so a path or name with a space in
  // it arrives as two arguments.
  for (std::string w; in >> w;) args.push_back(w);
  // Reads an optional count at argument i: the fallback if it is absent, 0 if it is malformed.
  // Callers treat 0 as the error, so a typed "0" is refused as well. The literal is 0ul because
  // both returns must have the same type for the lambda's result to be deduced.
  auto count = [&](std::size_t i, unsigned long fallback) {
    unsigned long n = fallback;
    if (args.size() > i && !ParseNumber(args[i], &n)) return 0ul;
    return n;
  };

  // Blank lines and lines starting with # succeed without doing anything, so a list of commands
  // can contain both.
  if (verb.empty() || verb[0] == '#') return "ok";
  if (verb == "help") return std::string("ok:\n") + ControlHelp;
  // Status is read at once rather than queued, so it may not yet show a command accepted just
  // before it.
  if (verb == "status") return "ok: " + calc.status();
  if (verb == "send") {
    if (args.empty()) {
      calc.pressSend();
      return "ok";
    }
    std::vector<CalcVariable> vars;
    std::optional<SendJob> backupJob;
    // Every file is loaded before SEND is pressed, so one unreadable file means nothing is sent.
    // Variables from all the files collect in one list and go out as a single job, in the order
    // given.
    for (const std::string& path : args) {
      std::string why;
      std::optional<SendJob> job = JobFromFile(path, &why);
      if (!job) return "error: " + why;
      if (job->backup)
        backupJob = std::move(job);
      else
        vars.insert(vars.end(), job->variables.begin(), job->variables.end());
    }
    // Counting the arguments rather than the variables also catches two backup files, where the
    // second would have replaced the first in backupJob.
    if (backupJob && (args.size() > 1)) return "error: a backup file goes alone";
    calc.pressSend(backupJob ? std::move(*backupJob) : JobOf(std::move(vars)));
    return "ok";
  }
  if (verb == "send-var") {
    if (args.empty()) return "error: name the variables";
    // memory() returns a copy, so the search isn't disturbed if the calculator's thread changes
    // its variables meanwhile.
    std::vector<CalcVariable> memory = calc.memory(), chosen;
    for (const std::string& name : args) {
      bool found = false;
      // Either form of the name matches, and the first match in memory order wins. The job keeps
      // the order of the arguments, and a name given twice is sent twice.
      for (const CalcVariable& v : memory)
        if (v.name() == name || v.shownName() == name) {
          chosen.push_back(v);
          found = true;
          break;
        }
      if (!found) return "error: no variable " + name;
    }
    calc.pressSend(JobOf(std::move(chosen)));
    return "ok";
  }
  if (verb == "send-backup") {
    std::optional<CalcBackup> b = calc.backup();
    if (!b) return "error: the variables don't fit a backup";
    calc.pressSend(JobOf(std::move(*b)));
    return "ok";
  }
  if (verb == "refuse") {
    std::uint8_t code;
    if (args.empty() || !ParseRefuseCode(args[0], &code)) return "error: refuse skip|exit|memory|CODE [COUNT]";
    unsigned long n = count(1, 1);
    if (n == 0) return "error: bad count";
    calc.refuseNext(code, unsigned(n));
    return "ok";
  }
  if (verb == "accept") {
    calc.clearRefusals();
    return "ok";
  }
  if (verb == "conflict") {
    if (args.size() != 1) return "error: conflict overwrite|skip|exit";
    if (args[0] == "overwrite") calc.setConflictRule(ConflictRule::Overwrite);
    else if (args[0] == "skip") calc.setConflictRule(ConflictRule::Skip);
    else if (args[0] == "exit") calc.setConflictRule(ConflictRule::Exit);
    else return "error: conflict overwrite|skip|exit";
    return "ok";
  }
  // Parsed once here for the commands below that take a single number. n may hold a partial value
  // when numberGiven is false, so test the flag first.
  unsigned long n = 0;
  const bool numberGiven = args.size() == 1 && ParseNumber(args[0], &n);
  if (verb == "screen-cycle") {
    // Stays 0 when MS is left out, which selects one picture per dump.
    unsigned long every = 0;
    if (args.empty() || args.size() > 2 || (args.size() == 2 && !ParseNumber(args[1], &every)))
      return "error: screen-cycle FOLDER [MS]";
    std::string why;
    std::optional<std::vector<ScreenBitmap>> screens = LoadScreenFolder(args[0], &why);
    if (!screens) return "error: " + why;
    // The size is taken now because the vector is moved away in the next call.
    const std::size_t shown = screens->size();
    // Widened to 64 bits before multiplying, since unsigned long has only 32 on some platforms.
    // 250 ms becomes 250,000 µs.
    calc.setScreenCycle(std::move(*screens), std::uint64_t(every) * 1000);
    return "ok: " + std::to_string(shown) + " screens";
  }
  if (verb == "memory" || verb == "delay" || verb == "stall" || verb == "offer" || verb == "timeout" ||
      verb == "busy") {
    if (!numberGiven) return "error: " + verb + " needs one number";
    // The problem text is computed for each verb in this group but counts only for "memory"; an
    // empty string means the size is acceptable.
    if (std::string problem = MemoryBytesProblem(n); verb == "memory" && !problem.empty()) {
      return "error: memory: " + problem;
    }
    if (verb == "memory") calc.setMemoryBytes(n);
    if (verb == "delay") calc.setDecideDelay(std::uint64_t(n) * 1000);
    if (verb == "stall") calc.stallAfterBits(n);
    // This argument is in seconds, unlike the millisecond ones around it: 5 becomes 5,000,000 µs.
    if (verb == "offer") calc.setOfferEvery(std::uint64_t(n) * 1'000'000);
    if (verb == "timeout") calc.setTimeout(std::uint64_t(n) * 1000);
    if (verb == "busy") calc.setBusy(std::uint64_t(n) * 1000);
    return "ok";
  }
  if (verb == "bad-checksum" || verb == "resend") {
    unsigned long k = count(0, 1);
    if (k == 0) return "error: bad count";
    if (verb == "bad-checksum") calc.badChecksumNext(unsigned(k));
    else calc.resendNext(unsigned(k));
    return "ok";
  }
  if (verb == "on-bad-checksum") {
    // Stays empty for a missing argument, an extra one or an unknown word, so one test covers all
    // three.
    std::optional<ChecksumRule> rule;
    if (args.size() == 1) rule = ParseChecksumRule(args[0]);
    if (!rule) return "error: on-bad-checksum resend|abort";
    calc.setOnBadChecksum(*rule);
    return "ok";
  }
  if (verb == "machine-id") {
    // Parses the word again in base 16, replacing the decimal reading in n: "85" was 85 above and
    // becomes 0x85, or 133, here.
    if (args.size() != 1 || !ParseNumber(args[0], &n, 16) || n > 255) return "error: machine-id HEX";
    calc.setMachineId(std::uint8_t(n));
    return "ok";
  }
  if (verb == "recv") {
    // Both words are checked here, so the comparison with "on" below can take anything else as
    // "off".
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return "error: recv on|off";
    calc.setReceiving(args[0] == "on");
    return "ok";
  }
  if (verb == "resume") {
    calc.resume();
    return "ok";
  }
  if (verb == "off") {
    calc.powerOff();
    return "ok";
  }
  if (verb == "on") {
    calc.powerOn();
    return "ok";
  }
  if (verb == "answer-lines") {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return "error: answer-lines on|off";
    calc.answerLines(args[0] == "on");
    return "ok";
  }
  if (verb == "hold-low") {
    std::uint8_t lines;
    if (args.size() != 1 || !ParseHeldLines(args[0], &lines)) return "error: hold-low A|B|both|none";
    calc.holdLinesLow(lines);
    return "ok";
  }
  if (verb == "screen") {
    if (args.size() != 1) return "error: screen FILE|home";
    // The word "home" always means the built-in picture; a file of that name has to be given with
    // a path, such as ./home.
    if (args[0] == "home") {
      calc.setScreen(HomeScreen());
      return "ok";
    }
    std::string why;
    std::optional<ScreenBitmap> picture = LoadScreenPicture(args[0], &why);
    if (!picture) return "error: " + why;
    calc.setScreen(*picture);
    return "ok";
  }
  // Each branch above returns, so only a verb that matched none of them gets here.
  return "error: unknown command " + verb + " (try help)";
}
