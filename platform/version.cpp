#include "platform/version.h"

// The build defines TESSARO_VERSION for this file alone, so that a new
// version rebuilds nothing else.
const char TessaroVersion[] = TESSARO_VERSION;

std::string VersionLine(const std::string& program) {
  return program + " (Tessaro) " + TessaroVersion + "\n";
}
