// The save commands of the LCD menu: the held capture written as a BMP, PCX
// or PNG picture (capture/picture_files.h), safely.
#pragma once

#include <string>

// Each writes the picture to path, asking first when a file of that name
// exists. An empty path (the file dialog was cancelled) does nothing; with
// no capture held the user is told and nothing is written.
void SaveCaptureBmp(const std::string& path);
void SaveCapturePcx(const std::string& path);
void SaveCapturePng(const std::string& path);
