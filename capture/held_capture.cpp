#include "capture/held_capture.h"

namespace {

// The packet in which the calculator sent its screen, kept whole; only its
// data is read again. None before the first capture; a capture that fails
// or is aborted leaves the last good one held.
std::unique_ptr<LinkPacket> LcdCapture;

}  // namespace

void HoldCapture(std::unique_ptr<LinkPacket> screen) { LcdCapture = std::move(screen); }

void FreeCapture() { LcdCapture.reset(); }

std::optional<LcdImage> HeldCapture() {
  if (!LcdCapture || LcdCapture->data.size() != LcdImageBytes) return std::nullopt;
  return LcdImage(LcdCapture->data.data(), LcdImageBytes);
}
