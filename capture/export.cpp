#include "capture/export.h"

void SaveCaptureBmp(const std::string&) {}

void SaveCapturePcx(const std::string&) {}
