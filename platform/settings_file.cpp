#include "platform/settings_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/file_io.h"

namespace {
namespace fs = std::filesystem;

// No settings file is anywhere near this large; a larger one is refused
// rather than read into memory.
constexpr std::size_t MaxSettingsBytes = 64 * 1024;

const char* const Keys[] = {"ports", "port", "pause"};

const char NewFileHeader[] =
    "# Tessaro's link settings, read by tessaro and ti85-link; see tessaro(1).\n"
    "# ports: the link ports, as in TESSARO_PORTS; port: the one used at start;\n"
    "# pause: on or off, the 1 ms pause after each data byte.\n";

std::string Trimmed(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One line of the file, taken apart.
struct Line {
  enum Kind { Empty, Setting, Malformed } kind = Empty;
  std::string key;      // lower case
  std::string value;
  std::string comment;  // from the blanks before the #, kept after a new value
};

Line SplitLine(std::string_view raw) {
  Line line;
  // A # starts a comment at the start of the line or after a blank, so that
  // a device path may hold one.
  std::size_t hash = std::string_view::npos;
  for (std::size_t i = 0; i < raw.size(); ++i)
    if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
      hash = i;
      break;
    }
  std::string_view content = raw.substr(0, hash);
  if (hash != std::string_view::npos) {
    std::size_t start = hash;
    while (start > 0 && (raw[start - 1] == ' ' || raw[start - 1] == '\t')) --start;
    line.comment = std::string(raw.substr(start));
  }
  std::string text = Trimmed(content);
  if (text.empty()) return line;
  std::size_t equals = text.find('=');
  line.kind = Line::Malformed;
  if (equals == std::string::npos) return line;
  line.key = Lower(Trimmed(std::string_view(text).substr(0, equals)));
  line.value = Trimmed(std::string_view(text).substr(equals + 1));
  if (!line.key.empty()) line.kind = Line::Setting;
  return line;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool KnownKey(const std::string& key) { return std::find(std::begin(Keys), std::end(Keys), key) != std::end(Keys); }

const std::optional<std::string>& UpdateOf(const SettingsUpdate& update, const std::string& key) {
  return key == "ports" ? update.ports : key == "port" ? update.port : update.pause;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "";
}

// The text of the file at path, "" when nothing is there; none, with the
// reason in *why, when something is there that cannot be read (a folder, a
// dangling link, a file too large).
std::optional<std::string> ReadSettingsText(const std::string& path, std::string* why, bool* there = nullptr) {
  std::error_code error;
  const bool exists = fs::exists(fs::symlink_status(path, error));
  if (there) *there = exists;
  if (!exists) return std::string();
  std::optional<std::vector<std::uint8_t>> bytes = ReadFileCapped(path, MaxSettingsBytes, why);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Makes the folders of a path that are missing, private to the user as
// configuration folders are.
bool MakeFolders(const fs::path& folder, std::string* why) {
  std::error_code error;
  if (folder.empty() || fs::is_directory(folder, error)) return true;
  if (!MakeFolders(folder.parent_path(), why)) return false;
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return true;
  *why = std::strerror(errno);
  return false;
}
}  // namespace

std::string SettingsFilePath() {
  if (const char* named = std::getenv("TESSARO_CONFIG")) return named;
  std::string folder;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    folder = config;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return "";
    folder = home + "/.config";
  }
  return folder + "/tessaro/tessaro.conf";
}

std::string SettingsFile::where(const SettingsEntry& entry) const { return path + ":" + std::to_string(entry.line); }

SettingsFile ParseSettingsText(const std::string& text, const std::string& path, const std::string& root) {
  SettingsFile file;
  file.path = path;
  file.found = true;
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::pair<std::string, int>> seen;  // key, first line
  for (int number = 1; number <= int(lines.size()); ++number) {
    const std::string& raw = lines[number - 1];
    auto problem = [&](const std::string& what) {
      file.problems.push_back(path + ":" + std::to_string(number) + ": " + what);
      file.problemLines.push_back(number);
    };
    Line line = SplitLine(raw);
    if (line.kind == Line::Empty) continue;
    if (line.kind == Line::Malformed) {
      problem("want key = value, not " + QuotedText(Trimmed(raw)));
      continue;
    }
    if (!KnownKey(line.key)) {
      problem("unknown key " + QuotedText(line.key) + " (the keys are ports, port and pause)");
      continue;
    }
    auto first = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == line.key; });
    if (first != seen.end()) {
      problem(line.key + " is set twice (first on line " + std::to_string(first->second) + ")");
      continue;
    }
    seen.emplace_back(line.key, number);
    SettingsEntry entry{line.value, number};
    if (line.key == "ports") {
      // Blanks after a comma, as people write lists, are no part of an entry.
      std::string map;
      for (std::size_t start = 0; start <= line.value.size();) {
        std::size_t comma = std::min(line.value.find(',', start), line.value.size());
        map += (start ? "," : "") + Trimmed(std::string_view(line.value).substr(start, comma - start));
        start = comma + 1;
      }
      std::string why;
      if (auto slots = ParsePortMap(map, root, why, "ports")) {
        file.slots = std::move(*slots);
        file.ports = entry;
      } else {
        problem(why);
      }
    } else if (line.key == "port") {
      if (auto slot = ParseSlotName(line.value)) {
        file.portSlot = SlotName(slot->first, slot->second);
        file.port = entry;
      } else {
        problem("port " + QuotedText(line.value) + ": want LPT1..LPT4 or COM1..COM4");
      }
    } else {
      std::string value = Lower(line.value);
      if (value == "on" || value == "off") {
        file.pauseOn = value == "on";
        file.pause = entry;
      } else {
        problem("pause " + QuotedText(line.value) + ": want on or off");
      }
    }
  }
  return file;
}

SettingsFile ReadSettingsFile(const std::string& path, const std::string& root) {
  SettingsFile none;
  none.path = path;
  if (path.empty()) return none;
  bool there = false;
  std::string why;
  std::optional<std::string> text = ReadSettingsText(path, &why, &there);
  if (!there) return none;
  if (!text) {
    none.problems.push_back(path + ": cannot be read: " + why);
    return none;
  }
  return ParseSettingsText(*text, path, root);
}

std::string UpdatedSettingsText(const std::string& text, const SettingsUpdate& update, const std::string& root) {
  const SettingsFile old = ParseSettingsText(text, "", root);
  std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> written;
  for (int number = 1; number <= int(lines.size()); ++number) {
    std::string& raw = lines[number - 1];
    const bool problem = std::find(old.problemLines.begin(), old.problemLines.end(), number) != old.problemLines.end();
    Line line = SplitLine(raw);
    const bool ours = line.kind == Line::Setting && KnownKey(line.key);
    if (ours && UpdateOf(update, line.key) &&
        std::find(written.begin(), written.end(), line.key) == written.end()) {
      const std::string& value = *UpdateOf(update, line.key);
      raw = value.empty() && line.key != "ports" ? "# " + raw : line.key + " = " + value + line.comment;
      written.push_back(line.key);
    } else if (problem) {
      raw = "# " + raw;
    }
  }
  std::string out = text.empty() ? NewFileHeader : "";
  for (const std::string& line : lines) out += line + "\n";
  for (const std::string key : Keys) {
    const std::optional<std::string>& value = UpdateOf(update, key);
    if (value && (!value->empty() || key == "ports") && std::find(written.begin(), written.end(), key) == written.end())
      out += key + " = " + *value + "\n";
  }
  return out;
}

bool SaveSettingsFile(const std::string& path, const SettingsUpdate& update, const std::string& root,
                      std::string* why, SettingsFile* written) {
  if (path.empty()) {
    *why = "There is no settings file to save to: TESSARO_CONFIG is set to nothing.";
    return false;
  }
  std::string reason;
  const std::optional<std::string> text = ReadSettingsText(path, &reason);
  // A file that cannot be read is never written over: its lines would be lost.
  if (!text) {
    *why = "Couldn't read file: " + path + ": " + reason;
    return false;
  }
  if (!MakeFolders(fs::path(path).parent_path(), &reason)) {
    *why = SaveFailureText(path, SaveStep::Open, reason);
    return false;
  }
  const std::string updated = UpdatedSettingsText(*text, update, root);
  SaveStep step = SaveStep::Open;
  const std::vector<std::uint8_t> bytes(updated.begin(), updated.end());
  if (!SaveFileSafely(path, bytes, &reason, SaveMode::Replace, &step)) {
    *why = SaveFailureText(path, step, reason);
    return false;
  }
  if (written) *written = ParseSettingsText(updated, path, root);
  return true;
}
