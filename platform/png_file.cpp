#include "platform/png_file.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

LcdLookPicture FramedBitmap(std::span<const std::uint8_t> bits, int width, int height) {
  LcdLookPicture picture{width + 2, height + 2, {}};
  picture.indices.assign(std::size_t(picture.width) * std::size_t(picture.height), LcdLook::Border);
  const std::size_t stride = std::size_t(width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      bool dark = bits[std::size_t(y) * stride + std::size_t(x) / 8] & (0x80 >> (x % 8));
      picture.indices[std::size_t(y + 1) * std::size_t(picture.width) + std::size_t(x + 1)] =
          dark ? LcdLook::Dark : LcdLook::Light;
    }
  }
  return picture;
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void KeepPngError(png_structp png, png_const_charp message) {
  if (auto* why = static_cast<std::string*>(png_get_error_ptr(png))) *why = message;
  png_longjmp(png, 1);
}

// libpng reports its errors by longjmp; nothing in this frame needs a
// destructor run, the rows and the output live in the caller's.
bool WritePng(std::vector<std::uint8_t>* out, std::vector<png_bytep>& rows, int width, int height, std::string* why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, why, KeepPngError, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[LcdLook::Colours.size()];
  for (std::size_t i = 0; i < LcdLook::Colours.size(); ++i)
    palette[i] = {LcdLook::Colours[i].red, LcdLook::Colours[i].green, LcdLook::Colours[i].blue};
  png_set_PLTE(png, info, palette, int(LcdLook::Colours.size()));
  // The fastest level: a file a few hundred bytes larger (920 bytes instead
  // of 540 for a home screen), in a third less time.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodePng(const LcdLookPicture& picture, int scale, std::string* why) {
  if (scale < 1 || picture.width < 1 || picture.height < 1 ||
      picture.indices.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    if (why) *why = "the picture has no pixels";
    return std::nullopt;
  }
  // The three colours take two bits a pixel: zlib, which does most of the
  // work, has a quarter of the bytes of one a pixel to compress. Each row
  // is packed once, four pixels a byte from the left, and stands for the
  // scale rows it is drawn as.
  const std::size_t width = std::size_t(picture.width) * std::size_t(scale);
  const std::size_t rowBytes = (width + 3) / 4;
  std::vector<std::uint8_t> packed(rowBytes * std::size_t(picture.height), 0);
  for (std::size_t y = 0; y < std::size_t(picture.height); ++y) {
    const std::uint8_t* from = picture.indices.data() + y * std::size_t(picture.width);
    std::uint8_t* row = packed.data() + y * rowBytes;
    std::size_t at = 0;  // the pixel of the scaled row
    for (std::size_t x = 0; x < std::size_t(picture.width); ++x) {
      const unsigned index = from[x] & 3u;
      for (int copy = 0; copy < scale; ++copy, ++at)
        row[at / 4] = std::uint8_t(row[at / 4] | index << (6 - 2 * (at % 4)));
    }
  }
  const int height = picture.height * scale;
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[std::size_t(y)] = packed.data() + std::size_t(y / scale) * rowBytes;
  std::vector<std::uint8_t> out;
  std::string reason = "libpng could not make the picture";
  if (!WritePng(&out, rows, int(width), height, &reason)) {
    if (why) *why = reason;
    return std::nullopt;
  }
  return out;
}
