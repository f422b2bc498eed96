// Terminfo look-ups. Apart from the rest of the backend because <term.h>
// defines macros (lines, columns, buttons...) that clash with other names.
#include <curses.h>
#include <term.h>

#include "ui/terminal_painter.h"

namespace {
std::string* capturing = nullptr;
int Capture(int c) {
  capturing->push_back(char(c));
  return c;
}
}  // namespace

std::string TerminalCapability(const char* name) {
  char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  // Through tputs, which drops or honours the padding marks the entry
  // holds; written raw they would show on the screen.
  std::string out;
  capturing = &out;
  tputs(value, 1, Capture);
  capturing = nullptr;
  return out;
}

std::string ShellScreenBytes() {
  const std::string leave = TerminalCapability("rmcup");
  return leave.empty() ? TerminalCapability("clear") : leave;
}

std::string TerminalTypeProblem(const char* type, int fd) {
  int found = 0;
  if (setupterm(type, fd, &found) == OK) {
    del_curterm(cur_term);
    return {};
  }
  if (found == 0) return "the terminal type \"" + std::string(type) + "\" is unknown";
  return "no terminal database was found";
}
