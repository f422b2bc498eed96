#include "platform/system_console.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
namespace fs = std::filesystem;

// The devices the kernel uses as system consoles: their names ("ttyS0")
// and, where /proc/consoles gives it (its last field, "4:64"), their device
// numbers.
struct ConsoleList {
  std::vector<std::string> names;
  std::vector<dev_t> numbers;
};

ConsoleList Consoles(const std::string& root) {
  ConsoleList list;
  std::vector<std::string>& names = list.names;
  std::ifstream consoles(root + "/proc/consoles");
  std::string line;
  while (std::getline(consoles, line)) {
    std::istringstream fields(line);
    std::string name, field, last;
    if (!(fields >> name)) continue;
    names.push_back(name);
    while (fields >> field) last = field;
    unsigned major = 0, minor = 0;
    char colon = 0;
    std::istringstream number(last);
    if (number >> major >> colon >> minor && colon == ':') list.numbers.push_back(makedev(major, minor));
  }
  std::ifstream cmdline(root + "/proc/cmdline");
  std::string word;
  while (cmdline >> word) {
    if (!word.starts_with("console=")) continue;
    std::string name = word.substr(8);
    name = name.substr(0, name.find(','));
    if (name.starts_with("/dev/")) name = name.substr(5);
    names.push_back(name);
  }
  return list;
}

}  // namespace

bool IsSystemConsole(const std::string& device, const std::string& root) {
  std::vector<std::string> names = {fs::path(device).filename().string()};
  std::error_code error;
  fs::path real = fs::canonical(root + device, error);
  if (!error) names.push_back(real.filename().string());
  ConsoleList consoles = Consoles(root);
  consoles.names.push_back("console");
  for (const std::string& name : names)
    if (std::find(consoles.names.begin(), consoles.names.end(), name) != consoles.names.end()) return true;
  // Another node of a console's device, whatever its name. stat() opens
  // nothing.
  struct stat node {};
  if (::stat((root + device).c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return false;
  consoles.numbers.push_back(makedev(5, 1));  // /dev/console
  for (const std::string& name : consoles.names) {
    struct stat named {};
    if (::stat((root + "/dev/" + name).c_str(), &named) == 0 && S_ISCHR(named.st_mode))
      consoles.numbers.push_back(named.st_rdev);
  }
  return std::find(consoles.numbers.begin(), consoles.numbers.end(), node.st_rdev) != consoles.numbers.end();
}
