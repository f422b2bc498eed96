/*
 * Unpacks a 1-bit screen into a bordered grey picture, then enlarges such a picture and has libpng
 * encode it in memory. EncodePng checks the picture's size first and reports a failure as an empty
 * result, with the reason in why unless that is null.
 */
#include "platform/png_file.h"

#include <png.h>

GreyPicture LcdLookPicture(std::span<const std::uint8_t> bits, int width, int height) {
  GreyPicture picture{width + 2, height + 2, {}};
  // The loops below write only rows and columns 1 and up inside the ring, so this fill is what
  // draws the border.
  picture.pixels.assign(std::size_t(picture.width) * std::size_t(picture.height), LcdBorderGrey);
  const std::size_t stride = std::size_t(width + 7) / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixel x = 10 lies in byte 1 of its row under mask 0x80 >> 2 = 0x20.
      bool dark = bits[std::size_t(y) * stride + std::size_t(x) / 8] & (0x80 >> (x % 8));
      picture.pixels[std::size_t(y + 1) * std::size_t(picture.width) + std::size_t(x + 1)] = dark ? LcdDarkGrey : LcdLightGrey;
    }
  }
  return picture;
}

std::optional<std::vector<std::uint8_t>> EncodePng(const GreyPicture& picture, int scale, std::string* why) {
  if (scale < 1 || picture.width < 1 || picture.height < 1 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height)) {
    if (why) *why = "the picture has no pixels";
    return std::nullopt;
  }
  const std::size_t width = std::size_t(picture.width) * std::size_t(scale);
  const std::size_t height = std::size_t(picture.height) * std::size_t(scale);
  std::vector<std::uint8_t> scaled(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      // Integer division repeats the pixels: at scale 3, output columns 3 to 5 all read source
      // column 1.
      scaled[y * width + x] = picture.pixels[(y / std::size_t(scale)) * std::size_t(picture.width) + x / std::size_t(scale)];
    }
  }

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  // With no buffer, libpng only reports the size needed; the second call then writes the file.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, scaled.data(), 0, nullptr)) {
    if (why) *why = image.message;
    return std::nullopt;
  }
  std::vector<std::uint8_t> png(size);
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, scaled.data(), 0, nullptr)) {
    if (why) *why = image.message;
    return std::nullopt;
  }
  png.resize(size);
  return png;
}
