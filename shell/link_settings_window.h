// "Link Cable ~Settings" (Ctrl+K): the Link Settings dialog. It shows each
// LPT and COM slot with its cable and device, the devices found on this PC
// (only looked at, never opened), the kind of cable on a serial device and
// the byte pause. OK applies them for the run; Save also writes the
// settings file, changing only what this run changed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/port_map.h"

// Opens the dialog, modal, until OK, Save or Cancel.
void OpenLinkSettings();

// Attaches the handlers of the dialog's controls (at startup).
void AttachLinkSettingsHandlers();

// Gives the machine a new port map. main points it at the host machine;
// tests at their own. Unset: the map is only recorded in the settings.
extern std::function<void(const std::vector<PortSlot>&)> ReplaceMachinePorts;

// Prefixes every system path the dialog looks at (the devices found, the
// default bases); "" on the real system, a fake tree in tests.
extern std::string LinkDeviceRoot;
