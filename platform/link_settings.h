// The link settings of a run: the port map, the slot the link uses at start
// and the byte pause, each with where it came from. What decides, first to
// last: the command line (--port, --pause, --no-pause), TESSARO_PORTS (the
// port map only), the settings file, and the defaults: the ports found on
// this machine, the first port present, the pause on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/port_map.h"
#include "platform/settings_file.h"

// Where one setting came from.
struct SettingOrigin {
  enum Kind { Default, File, Environment, CommandLine, Dialog } kind = Default;
  std::string line;  // File: "FILE:LINE"
  bool operator==(const SettingOrigin&) const = default;
};

// "the command line", "TESSARO_PORTS", "FILE:LINE", "the Link Settings
// dialog", or for the default the words given ("found on this machine").
std::string OriginText(const SettingOrigin& origin, const std::string& defaultWords);

// What the command line asked for.
struct LinkChoices {
  std::string port;           // "LPT1".."COM4"; empty: not asked
  std::optional<bool> pause;  // none: not asked
};

struct LinkSettings {
  std::vector<PortSlot> slots;
  SettingOrigin slotsFrom;
  std::string port;  // the slot the link uses at start ("COM1"); empty when there is no port
  SettingOrigin portFrom;
  bool pause = true;  // the 1 ms pause after each data byte
  SettingOrigin pauseFrom;

  std::string file;    // the settings file read, where a save writes ("" none)
  // What the command line asked and TESSARO_PORTS said (none: unset), for
  // deciding again as the next start would.
  LinkChoices given;
  std::optional<std::string> portsVariable;
  // What was wrong, each with the default taken in its place: the file's
  // "FILE:LINE: what is wrong" lines, and a start slot that is not there.
  std::vector<std::string> problems;
};

// Decides the settings from what the command line asked, TESSARO_PORTS (null
// when unset) and the settings file as read; `root` is the port map's. None,
// with `error` naming the entry, when TESSARO_PORTS is malformed.
std::optional<LinkSettings> DecideLinkSettings(const LinkChoices& given, const char* portsVariable,
                                               const SettingsFile& file, const std::string& root,
                                               std::string& error);

// The first port present, in the order LPT1..LPT4, COM1..COM4; empty for
// none.
std::string FirstPortPresent(const std::vector<PortSlot>& slots);
// The slot of that name ("COM1"), or null.
const PortSlot* FindSlot(const std::vector<PortSlot>& slots, const std::string& name);

// The settings of this run from the environment and the settings file
// (SettingsFilePath). A malformed TESSARO_PORTS prints one line on stderr,
// after the program's name, and exits with code 2, so call this before the
// terminal is taken over. The file's problems are the caller's to tell.
LinkSettings StartLinkSettings(const char* program, const LinkChoices& given);

// The settings of this run: as the start decided them, then as the Link
// Settings dialog changed them.
extern LinkSettings CurrentLinkSettings;
