// The program's command line: --help and --version print on stdout and end
// the program before it takes the terminal or looks at a port; --port,
// --pause and --no-pause choose for this run what the settings file and
// the defaults would; anything else is a usage error.
#pragma once

#include <optional>

#include "platform/link_settings.h"

// The exit status when the program ends here, none when it starts (with
// the choices made in *choices).
std::optional<int> HandleCommandLine(int argc, char** argv, LinkChoices* choices);
