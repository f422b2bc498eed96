#include "link/cable_test.h"

void TestCable() {}

void DetectCablePort() {}
