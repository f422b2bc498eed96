// The project's one version number, set by the build from CMake's
// project(VERSION ...), and the line every program's --version prints.
#pragma once

#include <string>

extern const char TessaroVersion[];

// "PROGRAM (Tessaro) VERSION" and a line end.
std::string VersionLine(const std::string& program);
