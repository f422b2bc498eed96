// Whether a tty is one of the kernel's system consoles: the port discovery
// never offers one, and the serial devices refuse to open one, whatever a
// port map names.
#pragma once

#include <string>

// True when a tty device is a system console of the kernel (/dev/console, a
// name in root/proc/consoles or a console= of root/proc/cmdline), by its own
// name, by the device its symlinks lead to, or, for a device node, by its
// device number (another node of a console's device). `root` prefixes every
// path read (tests pass a fake tree; the program passes ""). Opens nothing.
bool IsSystemConsole(const std::string& device, const std::string& root);
