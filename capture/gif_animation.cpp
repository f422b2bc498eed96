/*
 * Gathers raw LCD images and their times in two parallel vectors and encodes them through giflib
 * into memory only on request. The screen description and shared colours go first, then the loop
 * block, then a control block and image for each frame; closing ends the stream. The first failing
 * step skips the remaining frames, and the partial output is dropped.
 */
#include "capture/gif_animation.h"

#include <gif_lib.h>

#include <algorithm>

#include "capture/picture_files.h"

namespace {

int AppendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  // UserData is the vector given to EGifOpen; returning the full length reports success to giflib.
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// The NETSCAPE2.0 block that makes viewers play the frames round and round.
bool PutLoopForever(GifFileType* gif) {
  // Spelled as single characters so that sizeof is 11, with no terminating zero.
  static const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block number 1, then a 16-bit repeat count, low byte first, where 0 means endless.
  static const GifByteType loops[] = {1, 0, 0};
  return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof name, name) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loops, loops) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// Times round to the nearest hundredth: 104 ms gives 10, 105 ms gives 11, and 0 ms is raised to 2.
bool PutFrame(GifFileType* gif, LcdImage image, unsigned shownMs) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSAL_UNSPECIFIED;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  // In hundredths of a second; most viewers treat less than 2 as 10.
  control.DelayTime = int(std::clamp((shownMs + 5) / 10, 2u, 65535u));
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK) return false;

  const int width = PictureWidth * PngScale, height = PictureHeight * PngScale;
  if (EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_OK) return false;
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    // Integer division repeats each picture pixel PngScale times across and down.
    for (int x = 0; x < width; ++x) row[std::size_t(x)] = PictureIndexAt(image, x / PngScale, y / PngScale);
    if (EGifPutLine(gif, row.data(), width) != GIF_OK) return false;
  }
  return true;
}

}  // namespace

void GifAnimation::add(LcdImage image, unsigned ms) {
  // The span only views the caller's memory, so the bytes are copied.
  images.emplace_back(image.begin(), image.end());
  shownMs.push_back(ms);
}

void GifAnimation::extendLast(unsigned moreMs) {
  if (!shownMs.empty()) shownMs.back() += moreMs;
}

std::vector<std::uint8_t> GifAnimation::bytes(std::string* why) const {
  std::vector<std::uint8_t> out;
  if (images.empty()) {
    *why = "no frame to write";
    return out;
  }
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendGifBytes, &error);
  if (!gif) {
    *why = GifErrorString(error);
    return {};
  }
  // Four entries: a GIF colour table holds a power of two.
  GifColorType colours[4] = {};
  for (std::uint8_t i = 0; i < 3; ++i) {
    const PictureRgb c = PictureColour(i);
    colours[i] = {c.red, c.green, c.blue};
  }
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Extension blocks need GIF89, and the version must be set before the screen description writes
  // the header.
  EGifSetGifVersion(gif, true);
  bool good = map && EGifPutScreenDesc(gif, PictureWidth * PngScale, PictureHeight * PngScale, 2, 0, map) == GIF_OK &&
              PutLoopForever(gif);
  for (std::size_t i = 0; good && i < images.size(); ++i)
    good = PutFrame(gif, LcdImage(images[i].data(), LcdImageBytes), shownMs[i]);
  // Read before EGifCloseFile, which frees gif.
  if (!good) error = gif->Error;
  GifFreeMapObject(map);
  int closeError = 0;
  // Closing runs after a failure too, but its error counts only when nothing failed earlier.
  if (EGifCloseFile(gif, &closeError) != GIF_OK && good) {
    good = false;
    error = closeError;
  }
  if (!good) {
    *why = GifErrorString(error);
    return {};
  }
  return out;
}
