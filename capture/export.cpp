#include "capture/export.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_ui.h"
#include "capture/picture_files.h"
#include "platform/file_io.h"

namespace {

// The file goes through a temporary file that replaces the name only once
// it is written whole, so a failed save leaves an existing file intact.
void SavePicture(const std::string& path, std::vector<std::uint8_t> (*encode)(LcdImage)) {
  if (path.empty()) return;
  std::optional<LcdImage> image = HeldCapture();
  if (!image) {
    ShowCaptureError("No LCD capture to save.");
    return;
  }
  if (CaptureFileExists(path) && !AskOverwriteCapture()) return;
  SetCaptureBusy(true);
  std::vector<std::uint8_t> bytes = encode(*image);
  std::string why = "There is not enough memory for the picture.";
  SaveStep failedAt = SaveStep::Write;
  bool saved = !bytes.empty() && SaveFileSafely(path, bytes, &why, SaveMode::Replace, &failedAt);
  SetCaptureBusy(false);
  if (!saved) ShowCaptureError(SaveFailureText(path, failedAt, why));
}

std::vector<std::uint8_t> PngAtItsScale(LcdImage image) { return PngPicture(image); }

}  // namespace

void SaveCaptureBmp(const std::string& path) { SavePicture(path, BmpPicture); }
void SaveCapturePcx(const std::string& path) { SavePicture(path, PcxPicture); }
void SaveCapturePng(const std::string& path) { SavePicture(path, PngAtItsScale); }
