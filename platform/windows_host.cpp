/*
 * Reads the kernel release and one environment variable, then leaves the verdict to a function
 * that works only on the texts passed in.
 */
#include "platform/windows_host.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/file_io.h"

bool IsWindowsHost(const std::string& kernelRelease, const char* distroName) {
  // A variable set to empty counts as unset, leaving the release to decide.
  if (distroName && *distroName) return true;
  std::string release = kernelRelease;
  // The unsigned char parameter keeps tolower defined for bytes above 127.
  std::transform(release.begin(), release.end(), release.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // WSL 1: "4.4.0-19041-Microsoft"; WSL 2: "5.15.90.1-microsoft-standard-WSL2".
  return release.find("microsoft") != std::string::npos || release.find("wsl") != std::string::npos;
}

bool RunningUnderWindows() {
  std::string why;
  std::optional<std::vector<std::uint8_t>> release = ReadFileCapped("/proc/sys/kernel/osrelease", 256, &why);
  // Without a release, the empty text matches neither word, so the variable alone decides.
  return IsWindowsHost(release ? std::string(release->begin(), release->end()) : "", std::getenv("WSL_DISTRO_NAME"));
}

void WindowsSetFocus(int) {}
