// The calculator's 128x64 LCD as the screen dump sends it: 16 bytes per row,
// top row first, bit 7 the leftmost pixel, 1 dark. A built-in home screen
// drawn with a 5x7 font, or a picture file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using ScreenBitmap = std::array<std::uint8_t, 1024>;

void SetPixel(std::uint8_t* bitmap, int rows, int x, int y);
bool PixelAt(const ScreenBitmap& bitmap, int x, int y);

// Home-screen text: 21 columns by 8 rows of 6x8 cells, as on a TI-85.
void DrawText(ScreenBitmap& bitmap, int column, int row, std::string_view text);
// A home screen after "2+2" and a couple more calculations, cursor shown.
ScreenBitmap HomeScreen();

// A 128x64 PBM (P1 or P4) or PNG picture; dark pixels (or black PBM bits)
// are set. None, and why, when the file is unreadable or not 128x64.
std::optional<ScreenBitmap> LoadScreenPicture(const std::string& path, std::string* why);

// Every .pbm and .png picture of a folder, in the order of their names:
// screens to show in turn. None, and why, when the folder cannot be read,
// holds no picture, or one of its pictures cannot be loaded.
std::optional<std::vector<ScreenBitmap>> LoadScreenFolder(const std::string& folder, std::string* why);
