// The LCD capture: asks the calculator for its screen and holds the one
// captured image until the next capture or program exit.
#pragma once

#include <optional>

#include "capture/lcd_image.h"

// The "~Get LCD Capture" command. The held capture is replaced only by a
// complete new one: a failed or aborted capture keeps it.
void CaptureLcd();

// Releases the held capture, if there is one. Called once at exit.
void FreeCapture();

// The held image, or none (before the first capture).
// Valid until the next CaptureLcd or FreeCapture.
std::optional<LcdImage> HeldCapture();
