#include "capture/viewer.h"

void ViewCapture() {}
