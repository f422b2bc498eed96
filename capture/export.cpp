#include "capture/export.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/capture_ui.h"
#include "capture/held_capture.h"
#include "capture/picture_files.h"
#include "platform/save_as.h"

namespace {

// The picture is made before a name is asked for; a failed save asks for
// the name again, so only Cancel gives the picture up. The file goes
// through a temporary file that replaces the name only once it is written
// whole, so a failed save leaves an existing file intact.
void SavePicture(const char* mask, std::vector<std::uint8_t> (*encode)(LcdImage)) {
  std::optional<LcdImage> image = HeldCapture();
  if (!image) {
    ShowCaptureError("No LCD capture to save.");
    return;
  }
  std::vector<std::uint8_t> bytes = encode(*image);
  if (bytes.empty()) {
    ShowCaptureError("There is not enough memory for the picture.");
    return;
  }
  const SaveAsVerbs verbs = {AskCaptureSaveName, CaptureFileExists, AskOverwriteCapture, SetCaptureBusy,
                             ShowCaptureError};
  SaveThroughDialog(verbs, mask, bytes);
}

std::vector<std::uint8_t> PngAtItsScale(LcdImage image) { return PngPicture(image); }

}  // namespace

void SaveCaptureBmp() { SavePicture("*.bmp", BmpPicture); }
void SaveCapturePcx() { SavePicture("*.pcx", PcxPicture); }
void SaveCapturePng() { SavePicture("*.png", PngAtItsScale); }
