// The program's command line: --help and --version print on stdout and end
// the program before it takes the terminal or looks at a port; anything
// else given is a usage error.
#pragma once

#include <optional>

// The exit status when the program ends here, none when it starts.
std::optional<int> HandleCommandLine(int argc, char** argv);
