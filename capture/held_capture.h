// The held LCD capture: the screen of the last capture that came whole,
// kept until the next one or program exit, for the viewer, the live view's
// first picture and the picture files.
#pragma once

#include <memory>
#include <optional>

#include "capture/lcd_image.h"
#include "link/packet.h"

// Makes this screen (a dump's) the held capture.
void HoldCapture(std::unique_ptr<LinkPacket> screen);

// Releases the held capture, if there is one. Called once at exit.
void FreeCapture();

// The held image, or none (before the first capture).
// Valid until the next CaptureLcd, HoldCapture or FreeCapture.
std::optional<LcdImage> HeldCapture();
