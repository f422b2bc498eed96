#include "capture/picture_files.h"

#include "platform/byte_fields.h"

namespace {

constexpr const auto& PictureColours = LcdLook::Colours;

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

std::vector<std::uint8_t> PngPicture(LcdImage image, int scale) {
  return EncodePng(FramedBitmap(image, LcdWidth, LcdHeight), scale < 1 ? 1 : scale, nullptr)
      .value_or(std::vector<std::uint8_t>{});
}
