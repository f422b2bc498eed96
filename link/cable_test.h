// The parallel cable test and the search for the LPT port the cable is on.
#pragma once

// The "~Test Parallel Link Cable" command.
void TestCable();

// The "~Autodetect Link Cable Port" command; may change lptBase.
void DetectCablePort();
