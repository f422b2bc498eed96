// The BMP, PCX and PNG pictures of a capture, byte for byte where the
// format is fixed, and each read back by an independent reader (Python's
// Pillow) showing the capture's pixels.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "capture/picture_files.h"
#include "platform/file_io.h"
#include "tools/virtual_ti85/screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A BMP's pixels follow 14 + 40 bytes of headers and a table of 256 four-byte colours: 14 + 40 +
// 1024 = 1078. A row holds the LCD's 128 pixels and one of border at each side, filled up from 130
// to 132 because BMP rows take a multiple of four bytes.
constexpr std::size_t BmpPixels = 1078, BmpRow = 132;
constexpr std::size_t PcxImage = 128, PcxRow = 130;

LcdImage Of(const ScreenBitmap& bitmap) { return LcdImage(bitmap.data(), bitmap.size()); }

ScreenBitmap Filled(std::uint8_t value) {
  ScreenBitmap image;
  image.fill(value);
  return image;
}

// The same seed gives the same picture on each run, so a failure can be repeated.
ScreenBitmap Random(unsigned seed) {
  std::mt19937 random(seed);
  ScreenBitmap image;
  for (std::uint8_t& byte : image) byte = std::uint8_t(random());
  return image;
}

// Reads a little-endian number from its last byte back to its first: the bytes 3E 26 00 00 give
// 0x263E, which is 9790.
std::uint32_t Le(const Bytes& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

struct Field {
  std::size_t offset;
  int size;
  std::uint32_t value;
};

TEST(BmpPicture, HeaderAndColourTableAreFixed) {
  const Bytes bmp = BmpPicture(Of(HomeScreen()));
  ASSERT_EQ(bmp.size(), 9790u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  // The size 9790 is the 1078 bytes before the pixels plus 66 rows of 132, which is the 8712 at
  // offset 34.
  for (Field f : {Field{2, 4, 9790}, {6, 4, 0}, {10, 4, 1078}, {14, 4, 40}, {18, 4, 130}, {22, 4, 66}, {26, 2, 1},
                  {28, 2, 8}, {30, 4, 0}, {34, 4, 8712}, {38, 4, 320}, {42, 4, 200}, {46, 4, 3}, {50, 4, 3}})
    EXPECT_EQ(Le(bmp, f.offset, f.size), f.value) << "offset " << f.offset;
  // blue, green, red, 0; everything past the three colours black
  EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 66), (Bytes{0, 0, 0, 0, 168, 168, 168, 0, 252, 252, 252, 0}));
  // Three entries take 12 of the table's 1024 bytes, which leaves 1012.
  EXPECT_EQ(Bytes(bmp.begin() + 66, bmp.begin() + 1078), Bytes(1012, 0));
}

TEST(BmpPicture, RowsAreStoredBottomUpInsideTheBorderAndPadded) {
  const Bytes bmp = BmpPicture(Of(Filled(0)));
  // Index 2 is the border, 1 a light pixel and 0 a dark one. The two zeros that end each row are
  // filling, not pixels.
  Bytes border(130, 2), lightRow = {2};
  border.insert(border.end(), {0, 0});
  lightRow.insert(lightRow.end(), 128, 1);
  lightRow.insert(lightRow.end(), {2, 0, 0});
  for (std::size_t row = 0; row < 66; ++row) {
    Bytes stored(bmp.begin() + BmpPixels + row * BmpRow, bmp.begin() + BmpPixels + (row + 1) * BmpRow);
    EXPECT_EQ(stored, row == 0 || row == 65 ? border : lightRow) << "stored row " << row;
  }

  // Screen row 0 is the second-to-last stored row, row 63 the second.
  ScreenBitmap marked{};
  // Bit 7 of a byte is its leftmost pixel. The border shifts screen pixel (0, 0) to picture column
  // 1, row 1, and bottom-up storage puts that row at 65 - 1 = 64.
  marked[0] = 0x80;        // screen row 0, the leftmost pixel
  // Byte 63 * 16 = 1008 starts the last screen row and its bit 0 is x = 7: picture column 8, row
  // 64, so stored row 65 - 64 = 1.
  marked[63 * 16] = 0x01;  // screen row 63, the eighth pixel
  const Bytes top = BmpPicture(Of(marked));
  EXPECT_EQ(top[BmpPixels + 64 * BmpRow + 1], 0);
  for (int x = 2; x <= 8; ++x) EXPECT_EQ(top[BmpPixels + 64 * BmpRow + x], 1) << x;
  EXPECT_EQ(top[BmpPixels + 1 * BmpRow + 8], 0);
  EXPECT_EQ(top[BmpPixels + 1 * BmpRow + 1], 1);
}

TEST(PcxPicture, HeaderAndPalettesAreFixed) {
  const Bytes pcx = PcxPicture(Of(HomeScreen()));
  ASSERT_EQ(pcx.size(), 9477u);
  // PCX gives the last column and row instead of the size, hence 129 and 65. The byte 12 at 128 +
  // 66 * 130 = 8708 announces the 256-colour palette, whose 768 bytes bring the file to 9477.
  for (Field f : {Field{0, 1, 10}, {1, 1, 5}, {2, 1, 1}, {3, 1, 8}, {4, 2, 0}, {6, 2, 0}, {8, 2, 129}, {10, 2, 65},
                  {12, 2, 320}, {14, 2, 200}, {64, 1, 0}, {65, 1, 1}, {66, 2, 130}, {68, 2, 1}, {8708, 1, 12}})
    EXPECT_EQ(Le(pcx, f.offset, f.size), f.value) << "offset " << f.offset;
  const Bytes colours = {0, 0, 0, 168, 168, 168, 252, 252, 252};
  EXPECT_EQ(Bytes(pcx.begin() + 16, pcx.begin() + 25), colours);
  // The header's own palette has 16 colours in 48 bytes; three take 9 and leave 39.
  EXPECT_EQ(Bytes(pcx.begin() + 25, pcx.begin() + 64), Bytes(39, 0));
  EXPECT_EQ(Bytes(pcx.begin() + 70, pcx.begin() + 128), Bytes(58, 0));
  EXPECT_EQ(Bytes(pcx.begin() + 8709, pcx.begin() + 8718), colours);
  EXPECT_EQ(Bytes(pcx.begin() + 8718, pcx.end()), Bytes(759, 0));
}

TEST(PcxPicture, RowsAreTopDownOneBytePerPixelAndNeverARunCount) {
  ScreenBitmap marked{};
  marked[0] = 0x80;
  const Bytes pcx = PcxPicture(Of(marked));
  EXPECT_EQ(Bytes(pcx.begin() + PcxImage, pcx.begin() + PcxImage + PcxRow), Bytes(130, 2));
  EXPECT_EQ(pcx[PcxImage + 130], 2);
  EXPECT_EQ(pcx[PcxImage + 130 + 1], 0);
  for (int x = 2; x <= 8; ++x) EXPECT_EQ(pcx[PcxImage + 130 + x], 1) << x;
  EXPECT_EQ(Bytes(pcx.begin() + PcxImage + 65 * PcxRow, pcx.begin() + PcxImage + 66 * PcxRow), Bytes(130, 2));

  // A PCX reader takes a byte of 0xC0 or more as a run count. Colour indexes stay far below that,
  // so pixels can be stored as they are and the file size is the same for every picture tried
  // here.
  for (unsigned seed = 1; seed <= 20; ++seed)
    for (const ScreenBitmap& image : {Random(seed), Filled(0xFF)}) {
      const Bytes random = PcxPicture(Of(image));
      ASSERT_EQ(random.size(), 9477u);
      for (std::size_t i = PcxImage; i < PcxImage + 66 * PcxRow; ++i) ASSERT_LT(random[i], 0xC0) << "byte " << i;
    }
}

// Debian's Python, where python3-pil installs Pillow (a python3 earlier on
// PATH, a pyenv one say, may not have it).
constexpr char Python[] = "/usr/bin/python3";

// Runs Pillow on a picture file; it prints the picture's size and one line
// per row: D dark, L light, B border, ? any other colour.
std::vector<std::string> PillowSees(const std::string& path) {
  // The script sits between double quotes on the shell's command line, so it may use only single
  // quotes and nothing the shell expands, such as a dollar sign.
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1]).convert('RGB')\n"
      "print(im.size[0], im.size[1])\n"
      "names = {(0, 0, 0): 'D', (168, 168, 168): 'L', (252, 252, 252): 'B'}\n"
      "for y in range(im.size[1]):\n"
      "    print(''.join(names.get(im.getpixel((x, y)), '?') for x in range(im.size[0])))\n";
  // Python's error output is merged in, so a traceback turns up among the lines compared and
  // explains the failure.
  std::string command = std::string(Python) + " -c \"" + script + "\" '" + path + "' 2>&1";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string line;
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += char(c);
    }
  }
  pclose(pipe);
  return lines;
}

// The 130x66 picture as the reader should see it, each pixel scale times.
std::vector<std::string> Expected(const ScreenBitmap& image, int scale) {
  // The first row is the size line the script prints, so an empty result from PillowSees can't
  // pass as a match.
  std::vector<std::string> rows;
  rows.push_back(std::to_string(130 * scale) + " " + std::to_string(66 * scale));
  for (int y = 0; y < 66 * scale; ++y) {
    std::string row;
    for (int x = 0; x < 130 * scale; ++x) {
      // The division comes before the subtraction, so the border grows with the scale: at scale 2,
      // x = 0 and 1 give px = -1 and x = 2 gives 0.
      int px = x / scale - 1, py = y / scale - 1;
      bool border = px < 0 || py < 0 || px >= 128 || py >= 64;
      row += border ? 'B' : PixelAt(image, px, py) ? 'D' : 'L';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(PictureFiles, AnIndependentReaderSeesTheCapture) {
  ASSERT_EQ(std::system((std::string(Python) + " -c 'import PIL' 2>/dev/null").c_str()), 0)
      << "Pillow is missing: scripts/install-deps.sh installs python3-pil";
  // mkdtemp replaces the six X's in place, so the string must be writable and holds the real
  // folder name only after the call.
  std::string dir = (std::filesystem::temp_directory_path() / "tessaro-pictures.XXXXXX").string();
  ASSERT_TRUE(mkdtemp(dir.data()));
  // A lambda without captures converts to the plain function pointer in encode, so all three
  // encoders fit one table.
  const struct {
    const char* name;
    Bytes (*encode)(LcdImage);
    int scale;
  } formats[] = {
      {"shot.bmp", BmpPicture, 1},
      {"shot.pcx", PcxPicture, 1},
      {"shot.png", [](LcdImage image) { return PngPicture(image); }, PngScale},
  };
  for (const ScreenBitmap& image : {HomeScreen(), Random(7)})
    for (const auto& format : formats) {
      SCOPED_TRACE(format.name);
      const std::string path = dir + "/" + format.name;
      std::string why;
      ASSERT_TRUE(SaveFileSafely(path, format.encode(Of(image)), &why)) << why;
      EXPECT_EQ(PillowSees(path), Expected(image, format.scale));
    }
  std::filesystem::remove_all(dir);
}

}  // namespace
