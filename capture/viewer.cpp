/*
 * Swaps the capture screen for mode 0x13, draws the held capture and blocks until a key; with
 * nothing held, the mode stays untouched.
 */
#include "capture/viewer.h"

#include <optional>

#include "capture/capture_ui.h"
#include "capture/held_capture.h"
#include "capture/view_frame.h"
#include "platform/machine.h"

void ViewCapture() {
  std::optional<LcdImage> image = HeldCapture();
  if (!image) {
    ShowCaptureError("No LCD capture to show.");
    return;
  }
  SuspendCaptureScreen();
  SetVideoMode(0x13);
  DrawCapture(*image, PutFramePixel);
  ReadKey();
  SetVideoMode(0x03);
  ResumeCaptureScreen();
}
