// Writes the held capture as a BMP or PCX picture.
#pragma once

#include <string>

// Each writes the picture to path; an empty path (the file dialog was
// cancelled) does nothing.
void SaveCaptureBmp(const std::string& path);
void SaveCapturePcx(const std::string& path);
