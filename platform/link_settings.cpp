#include "platform/link_settings.h"

#include <cstdio>
#include <cstdlib>

LinkSettings CurrentLinkSettings;

namespace {
// Who named the ports, for a start slot that is not among them.
std::string PortsNamedBy(const SettingOrigin& origin) {
  switch (origin.kind) {
    case SettingOrigin::Environment: return "TESSARO_PORTS names the ports";
    case SettingOrigin::File: return origin.line + " names the ports";
    default: return "these are the ports found on this machine";
  }
}
}  // namespace

std::string OriginText(const SettingOrigin& origin, const std::string& defaultWords) {
  switch (origin.kind) {
    case SettingOrigin::File: return origin.line;
    case SettingOrigin::Environment: return "TESSARO_PORTS";
    case SettingOrigin::CommandLine: return "the command line";
    case SettingOrigin::Dialog: return "the Link Settings dialog";
    case SettingOrigin::Default: break;
  }
  return defaultWords;
}

const PortSlot* FindSlot(const std::vector<PortSlot>& slots, const std::string& name) {
  for (const PortSlot& slot : slots)
    if (SlotName(slot.kind, slot.number) == name) return &slot;
  return nullptr;
}

std::string FirstPortPresent(const std::vector<PortSlot>& slots) {
  for (SlotKind kind : {SlotKind::Parallel, SlotKind::Serial})
    for (int n = 1; n <= 4; ++n)
      if (FindSlot(slots, SlotName(kind, n))) return SlotName(kind, n);
  return "";
}

std::optional<LinkSettings> DecideLinkSettings(const LinkChoices& given, const char* portsVariable,
                                               const SettingsFile& file, const std::string& root,
                                               std::string& error) {
  LinkSettings settings;
  settings.file = file.path;
  settings.given = given;
  if (portsVariable) settings.portsVariable = portsVariable;
  settings.problems = file.problems;

  // TESSARO_PORTS set, even empty, is the whole truth about the ports; so
  // is the file's map without it. Only with neither are ports discovered.
  if (portsVariable) {
    std::optional<std::vector<PortSlot>> slots = ParsePortMap(portsVariable, root, error);
    if (!slots) return std::nullopt;
    settings.slots = std::move(*slots);
    settings.slotsFrom = {SettingOrigin::Environment, ""};
  } else if (file.ports) {
    settings.slots = file.slots;
    settings.slotsFrom = {SettingOrigin::File, file.where(*file.ports)};
  } else {
    settings.slots = DiscoverPorts(root);
  }

  // A start slot asked for that is not there gives way to the next choice.
  if (!given.port.empty()) {
    if (FindSlot(settings.slots, given.port)) {
      settings.port = given.port;
      settings.portFrom = {SettingOrigin::CommandLine, ""};
    } else {
      settings.problems.push_back("There is no port " + given.port + " (" + PortsNamedBy(settings.slotsFrom) + ")");
    }
  }
  if (settings.port.empty() && file.port) {
    if (FindSlot(settings.slots, file.portSlot)) {
      settings.port = file.portSlot;
      settings.portFrom = {SettingOrigin::File, file.where(*file.port)};
    } else if (!portsVariable) {
      // Told among the file's other problems, in line order. Against the
      // ports of TESSARO_PORTS, which are for this run only, the file's
      // slot gives way quietly.
      std::size_t at = 0;
      while (at < file.problemLines.size() && file.problemLines[at] < file.port->line) ++at;
      settings.problems.insert(settings.problems.begin() + long(at),
                               file.where(*file.port) + ": there is no port " + file.portSlot + " (" +
                                   PortsNamedBy(settings.slotsFrom) + ")");
    }
  }
  if (settings.port.empty()) settings.port = FirstPortPresent(settings.slots);

  if (given.pause) {
    settings.pause = *given.pause;
    settings.pauseFrom = {SettingOrigin::CommandLine, ""};
  } else if (file.pause) {
    settings.pause = file.pauseOn;
    settings.pauseFrom = {SettingOrigin::File, file.where(*file.pause)};
  }
  return settings;
}

LinkSettings StartLinkSettings(const char* program, const LinkChoices& given) {
  const SettingsFile file = ReadSettingsFile(SettingsFilePath(), "");
  std::string error;
  std::optional<LinkSettings> settings = DecideLinkSettings(given, std::getenv("TESSARO_PORTS"), file, "", error);
  if (!settings) {
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    std::exit(2);
  }
  return std::move(*settings);
}
