/*
 * Prints the link settings in force and where each came from, together with a live test of every
 * configured slot. The settings arrive already resolved; the settings file is read once more only
 * for what it says itself. Each slot present is really opened and closed while its line is put
 * together.
 */
#include "tools/ti85_link/ports_listing.h"

#include <algorithm>
#include <string>

#include "platform/hex_text.h"

namespace {
// Whether the slot's device opens now, and why not: opened as a job opens
// it, then closed, its lines released.
std::string OpenState(HostMachine& machine, const PortSlot& slot) {
  // The order matters: the warning is fetched while the port is still open, and the close follows
  // even a failed opening. A reason for failure hides any warning.
  std::string why = machine.openPort(slot.base);
  std::string warning = machine.takePortError(slot.base);
  machine.closePort(slot.base);
  if (!why.empty()) return "does not open: " + why;
  return warning.empty() ? "opens" : "opens; " + warning;
}

// "from" and where a setting came from, or the words of its default.
std::string FromText(const SettingOrigin& origin, const std::string& defaultWords) {
  return origin.kind == SettingOrigin::Default ? defaultWords : "from " + OriginText(origin, "");
}
}  // namespace

void ListPorts(const LinkSettings& settings, HostMachine& machine, std::FILE* out) {
  const SettingsFile file = ReadSettingsFile(settings.file, "");
  if (settings.file.empty()) {
    std::fputs("Settings file: none (TESSARO_CONFIG is empty)\n", out);
  } else {
    std::fprintf(out, "Settings file: %s%s\n", settings.file.c_str(),
                 file.found || !file.problems.empty() ? "" : " (not there: the defaults apply)");
  }

  std::fprintf(out, "Ports, %s:\n", FromText(settings.slotsFrom, "found on this machine").c_str());
  std::size_t deviceWidth = 0;
  for (const PortSlot& slot : settings.slots) deviceWidth = std::max(deviceWidth, slot.device.size());
  // All eight names get a line, LPT1 to COM4; those without a slot show a dash and are not opened.
  for (SlotKind kind : {SlotKind::Parallel, SlotKind::Serial})
    for (int n = 1; n <= 4; ++n) {
      const std::string name = SlotName(kind, n);
      const PortSlot* slot = FindSlot(settings.slots, name);
      if (!slot) {
        std::fprintf(out, "  %s  -\n", name.c_str());
        continue;
      }
      std::string device = slot->device;
      // Padding never cuts here, as deviceWidth is the longest device name. The cable column below
      // is a fixed 14 characters, so a longer text would be shortened.
      device.resize(deviceWidth, ' ');
      std::string cable = CableKindText(kind, slot->device);
      cable.resize(14, ' ');
      std::fprintf(out, "  %s  %s  %s  %-6s  %s\n", name.c_str(), device.c_str(), cable.c_str(),
                   HexText(slot->base).c_str(), OpenState(machine, *slot).c_str());
    }

  if (settings.port.empty()) {
    std::fputs("Jobs use: no port (there is none)\n", out);
  } else {
    // With LPT1 as the only port and a file naming LPT2, the line reads "LPT1, the first port
    // present; ... names LPT2, which is not among the ports".
    std::string why = FromText(settings.portFrom, "the first port present");
    // The file's start slot that TESSARO_PORTS left out for this run.
    if (file.port && settings.portFrom.kind == SettingOrigin::Default)
      why += "; " + file.where(*file.port) + " names " + file.portSlot + ", which is not among the ports";
    std::fprintf(out, "Jobs use: %s, %s\n", settings.port.c_str(), why.c_str());
  }
  std::fprintf(out, "Byte pause: %s, %s\n", settings.pause ? "on (1 ms after each data byte)" : "off",
               FromText(settings.pauseFrom, "the default").c_str());
}
