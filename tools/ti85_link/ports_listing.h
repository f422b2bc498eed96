// "ti85-link ports": what a job would use, and why. Each of the eight slots
// with its device and cable, and whether that device opens now (it is
// opened as a job opens it, then closed again); the slot a job uses; the
// byte pause; and where each of them came from: the command line,
// TESSARO_PORTS, which line of the settings file, or the defaults.
#pragma once

#include <cstdio>

#include "platform/host_machine.h"
#include "platform/link_settings.h"

// Writes the listing to `out` with the machine built from these settings.
void ListPorts(const LinkSettings& settings, HostMachine& machine, std::FILE* out);
