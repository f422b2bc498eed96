/*
 * Turns register access on a line cable into its two line calls, naps in idle waits, and words the
 * messages for devices that fail to open or stop working.
 */
#include "platform/devices/port_device.h"

#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <thread>

void LineDevice::writeRegister(unsigned offset, std::uint8_t value) {
  if (offset != DriveRegister(kind)) return;
  // All eight bits are kept for reading back, but only two reach the lines: 0xFE drives 2 and
  // still reads 0xFE.
  lastWritten = value;
  setLines(value & 3);
}

std::uint8_t LineDevice::readRegister(unsigned offset) {
  if (offset == StatusRegister(kind)) return lineStatus();
  if (offset == DriveRegister(kind)) return lastWritten;
  return 0xFF;
}

void LineDevice::idleWait(std::chrono::microseconds timeout) {
  std::this_thread::sleep_for(std::min(timeout, HardwareNap));
}

void ByteCable::idleWait(std::chrono::microseconds timeout) {
  std::this_thread::sleep_for(std::min(timeout, HardwareNap));
}

void PortDevice::fail(const std::string& path, int error) {
  // The first failure stays; later ones leave its text unchanged.
  if (failureText.empty())
    failureText = "Lost " + path + ": " + std::strerror(error) +
                  ". Check that the cable's port or adapter is still there, then try again.";
}

std::string OpenFailure(const std::string& path, int error, const std::string& fallbackGroup) {
  std::string message = "Cannot open " + path + ": " + std::strerror(error) + ".";
  switch (error) {
    case EACCES:
    case EPERM: {
      std::string groupName = fallbackGroup;
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0)
        if (const struct group* entry = ::getgrgid(info.st_gid); entry && info.st_gid != 0)
          groupName = entry->gr_name;
      return message + " Add your user to the group " + groupName + ".";
    }
    case EBUSY: return message + " Another program is using it: close that program.";
    case ENOENT:
    case ENODEV:
    case ENXIO: return message + " Check that the cable's port or adapter is there and the device name is right.";
    default: return message + " Check the cable's port or adapter, then try again.";
  }
}
