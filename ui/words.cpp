// The kit's vocabulary, key names and the life log.
#include <cstdio>
#include <cstdlib>

#include "ui/kit_internal.h"

// Supplies the kit's fixed texts, turns key codes into readable names and records when controls
// and windows are built and destroyed. Words and key names are worked out from the argument alone,
// while the life log is one shared list that grows until it is cleared. LogLife adds to that list
// and, if an environment variable names a file, to that file too.
const char* uiWord(UiWord word) {
  // English is the only language; every language number uses it.
  switch (word) {
    case UiWord::Ok: return "~OK";
    case UiWord::Cancel: return "~Cancel";
    case UiWord::Index: return "Index";
    case UiWord::HelpFileNotFound: return "Help file not found.";
    case UiWord::InvalidHelpFile: return "Invalid help file.";
    case UiWord::NoHelpOnTopic: return "No help available on this topic.";
    case UiWord::Contents: return "~Contents";
    case UiWord::IndexButton: return "~Index";
    case UiWord::Back: return "~Back";
    case UiWord::Previous: return "~Previous";
    case UiWord::Next: return "~Next";
    case UiWord::FileName: return "~Name";
    case UiWord::Directory: return "Directory";
    case UiWord::Files: return "Files";
    case UiWord::CannotReadDirectory: return "Cannot read directory";
    case UiWord::Open: return "~Open";
    case UiWord::NoSuchFolder: return "No such folder";
  }
  return "";
}

std::string keyName(KeyCode key) {
  if (key == 0) return "";
  if (key >= 1 && key <= 26) return std::string("Ctrl+") + char('A' + key - 1);
  if (key < 0x100) {
    if (key == Key::Esc) return "Esc";
    if (key == ' ') return "Space";
    return std::string(1, char(key));
  }
  // From here on the low byte is a scan code and the higher bits are flags; a code without the
  // Extended flag has no name.
  if (!(key & Key::Extended)) return "";
  std::string name;
  if ((key & Key::CtrlBit) != 0) name += "Ctrl+";
  if ((key & Key::AltBit) != 0) name += "Alt+";
  // Compared with the whole mask, so if ShiftBit spans several bits, all of them must be set.
  if ((key & Key::ShiftBit) == Key::ShiftBit) name += "Shift+";
  int scan = key & 0xFF;
  // 0x3B gives F1 and 0x44 gives F10; F11 and F12 lie apart at 0x85 and 0x86.
  if (scan >= 0x3B && scan <= 0x44) return name + "F" + std::to_string(scan - 0x3A);
  if (scan == 0x85 || scan == 0x86) return name + "F" + std::to_string(scan - 0x85 + 11);
  if (scan >= 0x78 && scan <= 0x80) return name + char('1' + scan - 0x78);
  // Zero follows 9 in the scan codes, so the sum above would yield a colon instead of a digit.
  if (scan == 0x81) return name + "0";
  for (char c = 'A'; c <= 'Z'; ++c)
    if (Key::LetterScanCode(c) == scan) return name + c;
  switch (scan) {
    case 0x47: return name + "Home";
    case 0x48: return name + "Up";
    case 0x49: return name + "PgUp";
    case 0x4B: return name + "Left";
    case 0x4D: return name + "Right";
    case 0x4F: return name + "End";
    case 0x50: return name + "Down";
    case 0x51: return name + "PgDn";
    case 0x52: return name + "Ins";
    case 0x53: return name + "Del";
    case 0x0F: return name + "Tab";
  }
  // An unlisted scan code still gets a name, such as Key54 for 0x54. The mask to one byte keeps it
  // at two hex digits, well within the buffer.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "Key%02X", scan);
  return name + buffer;
}

// Kept for the whole run, even past the destruction of static objects,
// so never freed.
static std::vector<std::string>& LifeLog() {
  static auto* log = new std::vector<std::string>;
  return *log;
}

// The reference is to the live list, so later entries show up in it and clearUiLifeLog empties it.
const std::vector<std::string>& uiLifeLog() { return LifeLog(); }
void clearUiLifeLog() { LifeLog().clear(); }

void LogLife(const char* what, const char* kind, const std::string& text) {
  std::string line = std::string(what) + " " + kind + " \"" + text + "\"";
  LifeLog().push_back(line);
  if (const char* path = std::getenv("TESSARO_UI_LOG"); path && *path) {
    // Opened and closed for every entry, so lines already written survive a crash. If opening
    // fails, the entry stays in memory only.
    if (std::FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%s\n", line.c_str());
      std::fclose(file);
    }
  }
}
