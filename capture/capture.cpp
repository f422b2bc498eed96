#include "capture/capture.h"

void CaptureLcd() {}

void FreeCapture() {}
