// What ti85-files shows and makes from the contents of variables: the text
// of every entry of a file, the PNG of each picture, and the variable file
// of a program written as text. No I/O: the commands around these read and
// write the files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ti85_vars/var_file.h"

// Every entry of a good file as a user reads it, one block per entry;
// an entry that can't be read gets a one-line reason instead of its value,
// and one that holds no number where a number belongs a note.
std::string ShowEntries(const VarFile& file);

// The first variable of a file that holds what is no number where a number
// belongs, with what is wrong (NumberProblem), or "".
std::string NumberFault(const VarFile& file);

// The PNG of each picture of a file, in file order, with the variable's
// name. Entries that aren't pictures are left out.
struct PicturePng {
  std::string name;  // UTF-8
  Bytes png;
};
std::vector<PicturePng> PicturePngs(const VarFile& file, std::string* why);

// The scale of a picture's pixels in its PNG, the same as the LCD export's.
inline constexpr int PictureScale = 4;

// A program variable file made from text (UTF-8), named name. On failure
// none, with the reason (and where) in *why.
std::optional<Bytes> ProgramFile(std::string_view text, const std::string& name, std::string* why);

// The plain ASCII spellings the program command takes, for --help.
std::string SpellingsHelp();
