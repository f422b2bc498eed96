#include "capture/picture_files.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>

#include "platform/byte_fields.h"

namespace {

constexpr std::array<PictureRgb, 3> PictureColours = {{{0, 0, 0}, {168, 168, 168}, {252, 252, 252}}};

// Palette entry i of a format's table: the three colours, then black.
PictureRgb PaletteEntry(int i) { return i < int(PictureColours.size()) ? PictureColours[i] : PictureRgb{0, 0, 0}; }

void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  AppendLe16(out, std::uint16_t(value & 0xFFFF));
  AppendLe16(out, std::uint16_t(value >> 16));
}

// Picture row y from the left, the 130 indices.
void AppendPictureRow(std::vector<std::uint8_t>& out, LcdImage image, int y) {
  for (int x = 0; x < PictureWidth; ++x) out.push_back(PictureIndexAt(image, x, y));
}

}  // namespace

PictureRgb PictureColour(std::uint8_t index) { return PaletteEntry(index); }

std::uint8_t PictureIndexAt(LcdImage image, int x, int y) {
  if (x == 0 || y == 0 || x == PictureWidth - 1 || y == PictureHeight - 1) return PictureIndex::Border;
  return LcdPixelDark(image, x - 1, y - 1) ? PictureIndex::Dark : PictureIndex::Light;
}

std::vector<std::uint8_t> BmpPicture(LcdImage image) {
  constexpr std::uint32_t PixelOffset = 14 + 40 + 256 * 4;  // 1078
  constexpr int RowBytes = 132;                             // 130 padded to a multiple of 4
  std::vector<std::uint8_t> out;
  out.reserve(BmpPictureBytes);
  // File header.
  out.push_back('B');
  out.push_back('M');
  AppendLe32(out, BmpPictureBytes);
  AppendLe32(out, 0);
  AppendLe32(out, PixelOffset);
  // Information header.
  AppendLe32(out, 40);
  AppendLe32(out, PictureWidth);
  AppendLe32(out, PictureHeight);  // positive: the bottom row first
  AppendLe16(out, 1);              // planes
  AppendLe16(out, 8);              // bits per pixel
  AppendLe32(out, 0);              // no compression
  AppendLe32(out, RowBytes * PictureHeight);
  AppendLe32(out, 320);  // the resolution fields carry the VGA screen's size
  AppendLe32(out, 200);
  AppendLe32(out, PictureColours.size());  // colours used
  AppendLe32(out, PictureColours.size());  // important colours
  // Colour table: 256 entries of blue, green, red, 0.
  for (int i = 0; i < 256; ++i) {
    PictureRgb c = PaletteEntry(i);
    out.insert(out.end(), {c.blue, c.green, c.red, 0});
  }
  for (int y = PictureHeight - 1; y >= 0; --y) {
    AppendPictureRow(out, image, y);
    out.insert(out.end(), RowBytes - PictureWidth, 0);
  }
  return out;
}

std::vector<std::uint8_t> PcxPicture(LcdImage image) {
  std::vector<std::uint8_t> out;
  out.reserve(PcxPictureBytes);
  out.insert(out.end(), {10, 5, 1, 8});  // manufacturer, version, run-length encoding, bits per pixel
  AppendLe16(out, 0);                    // left, top, right, bottom
  AppendLe16(out, 0);
  AppendLe16(out, PictureWidth - 1);
  AppendLe16(out, PictureHeight - 1);
  AppendLe16(out, 320);  // resolution
  AppendLe16(out, 200);
  for (int i = 0; i < 16; ++i) {  // 16-colour palette
    PictureRgb c = PaletteEntry(i);
    out.insert(out.end(), {c.red, c.green, c.blue});
  }
  out.push_back(0);  // reserved
  out.push_back(1);  // colour planes
  AppendLe16(out, PictureWidth);  // bytes per line
  AppendLe16(out, 1);             // palette type
  out.insert(out.end(), 58, 0);   // filler to 128
  for (int y = 0; y < PictureHeight; ++y) AppendPictureRow(out, image, y);
  out.push_back(12);  // the 256-colour palette follows
  for (int i = 0; i < 256; ++i) {
    PictureRgb c = PaletteEntry(i);
    out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return out;
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng reports its errors by longjmp; nothing in this frame needs a
// destructor run, the rows and the output live in the caller's. The three
// colours take two bits a pixel: zlib, which does most of the work, has a
// quarter of the bytes of one a pixel to compress.
bool EncodePng(std::vector<std::uint8_t>* out, std::vector<png_bytep>& rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, nullptr);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 2, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[PictureColours.size()];
  for (std::size_t i = 0; i < PictureColours.size(); ++i)
    palette[i] = {PictureColours[i].red, PictureColours[i].green, PictureColours[i].blue};
  png_set_PLTE(png, info, palette, int(PictureColours.size()));
  // The fastest level: a file a few hundred bytes larger (920 bytes instead
  // of 540 for a home screen), in a third less time.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> PngPicture(LcdImage image, int scale) {
  if (scale < 1) scale = 1;
  const int width = PictureWidth * scale, height = PictureHeight * scale;
  // Each picture row is packed once, four pixels a byte from the left, and
  // stands for the scale rows it is drawn as.
  const std::size_t rowBytes = (std::size_t(width) + 3) / 4;
  std::vector<std::uint8_t> packed(rowBytes * PictureHeight, 0);
  for (int y = 0; y < PictureHeight; ++y) {
    std::uint8_t* row = packed.data() + std::size_t(y) * rowBytes;
    unsigned at = 0;  // the pixel of the scaled row
    for (int x = 0; x < PictureWidth; ++x) {
      const unsigned index = PictureIndexAt(image, x, y);
      for (int copy = 0; copy < scale; ++copy, ++at)
        row[at / 4] = std::uint8_t(row[at / 4] | index << (6 - 2 * (at % 4)));
    }
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) rows[std::size_t(y)] = packed.data() + std::size_t(y / scale) * rowBytes;
  std::vector<std::uint8_t> out;
  if (!EncodePng(&out, rows, width, height)) return {};
  return out;
}
