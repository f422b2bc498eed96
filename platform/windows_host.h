// The two Windows services the display presets use. "Running under
// Windows" means, on Linux, running under WSL (the Windows Subsystem for
// Linux), where the terminal is a Windows console window.
#pragma once

#include <string>

// True under WSL: the kernel's release string names Microsoft or WSL, or
// WSL_DISTRO_NAME is set (as WSL sets it in every shell).
bool RunningUnderWindows();

// The same test on given texts: the contents of /proc/sys/kernel/osrelease
// and WSL_DISTRO_NAME (null when unset).
bool IsWindowsHost(const std::string& kernelRelease, const char* distroName);

// Under Windows this would give the keyboard focus to the virtual machine
// with this identifier (0: the current one). Under WSL the terminal window
// already has the focus whenever the user types into it, so there is
// nothing to do: a no-op, kept so that the full-screen preset reads as
// designed.
void WindowsSetFocus(int virtualMachine);
