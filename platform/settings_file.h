// The settings file, tessaro.conf: where it is, what it says and how a new
// value is written into it. Lines are "key = value"; a # at the start of a
// line or after a blank starts a comment; blank lines are allowed. The keys:
// ports (a port map in the syntax of TESSARO_PORTS), port (the slot chosen
// at start, LPT1..COM4) and pause (on or off: the 1 ms pause after each
// data byte). Read by tessaro and ti85-link alike; nothing in it is
// required, and a missing file says nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/port_map.h"

// TESSARO_CONFIG when it is set (empty: no file at all, ""), else
// tessaro/tessaro.conf in $XDG_CONFIG_HOME (an absolute one), else in
// ~/.config.
std::string SettingsFilePath();

// One value the file gives, and its line (from 1).
struct SettingsEntry {
  std::string value;  // as written, blanks around it taken off
  int line = 0;
};

struct SettingsFile {
  std::string path;    // "" for no file
  bool found = false;  // the file is there and was read
  // The good values; a line with a problem gives none.
  std::optional<SettingsEntry> ports, port, pause;
  std::vector<PortSlot> slots;  // the ports, parsed
  std::string portSlot;         // the port, as "COM1"
  bool pauseOn = true;
  // "FILE:LINE: what is wrong", or "FILE: why it cannot be read", in line
  // order.
  std::vector<std::string> problems;
  std::vector<int> problemLines;  // the lines of those problems

  // "FILE:LINE" of an entry.
  std::string where(const SettingsEntry& entry) const;
};

// Reads and checks the settings file at `path` ("" reads nothing). `root`
// is the port map's (the default bases of the ports).
SettingsFile ReadSettingsFile(const std::string& path, const std::string& root);
// The same for the text of a file named `path` in the messages.
SettingsFile ParseSettingsText(const std::string& text, const std::string& path, const std::string& root);

// What a save makes the file say: each value given replaces the value of its
// key's line (a comment after it stays), or is added at the end; a key not
// given keeps its line as it is. An empty port or pause takes the key's
// line out (as a comment): the default then applies. An empty ports is the
// map with no ports.
struct SettingsUpdate {
  std::optional<std::string> ports, port, pause;
};

// The text of a file that held `text` after the update. Comments, blank
// lines and the order of the lines stay; a line with a problem that no
// value replaces is kept as a comment ("# " before it), so that the file
// reads without problems afterwards. A new file starts with a comment that
// says what it is.
std::string UpdatedSettingsText(const std::string& text, const SettingsUpdate& update, const std::string& root);

// Reads the file as it is now (a missing one is empty), applies the update
// and writes it back through the safe save, making its folder if need be;
// *written, when given, is then the file as written, as ReadSettingsFile
// would read it. False, with the user's message in *why ("Couldn't write
// file: ..."), when the file cannot be read or written; it is then left as
// it was.
bool SaveSettingsFile(const std::string& path, const SettingsUpdate& update, const std::string& root,
                      std::string* why, SettingsFile* written = nullptr);
