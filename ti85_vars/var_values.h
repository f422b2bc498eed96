// What a TI-85 variable holds, read as text a person reads: numbers as the
// calculator shows them, lists, vectors and matrices, strings, programs and
// equations, graph settings as named values, pictures as a summary, and the
// variables a memory backup holds. No I/O; nothing reads outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ValueText {
  std::string kind;                // "real", "real matrix, 2x3", "program, 255 bytes", ...
  std::vector<std::string> lines;  // the value: one line for a number, more for a matrix or a program
  std::string problem;             // why the data can't be read (then lines is empty)
};

// A variable's data section (the bytes after the file entry's second length
// word, or a data packet's payload) read for its type code.
ValueText DescribeValue(std::uint8_t typeCode, std::span<const std::uint8_t> data);

// Why a real, complex number, constant, list, vector or matrix holds what is
// no number the calculator could hold: "L1(3) is undefined", "M(2,1) has a
// digit above 9", "the imaginary part of Z has the exponent 1023, beyond
// -999 to 999", "M is a matrix of 5 rows and no columns"; the layout's
// problem when DescribeValue can't read it. "" when every element is a
// number, and for the other types. name is the variable's name as shown;
// elements are named as the calculator names them, matrices row first.
std::string NumberProblem(std::uint8_t typeCode, std::span<const std::uint8_t> data, const std::string& name);

// The word for a type code: "real", "complex list", "program", ...
std::string ValueTypeName(std::uint8_t typeCode);

// Whether a type code is one of the complex numbers: a complex number,
// vector, list, matrix or constant.
bool IsComplexType(std::uint8_t typeCode);

// The size of the data of a variable of this type that starts at data[0],
// as far as its layout tells it, or none when the type has no known layout
// or the data is too short to say.
std::optional<std::size_t> ValueDataSize(std::uint8_t typeCode, std::span<const std::uint8_t> data);

struct BackupVariable {
  std::string name;                 // UTF-8
  std::vector<std::uint8_t> nameCodes;  // as the table stores it
  std::size_t address = 0;          // of its data in the calculator's memory
  std::uint8_t typeCode = 0;        // with the table's flag bits (5-7) cleared
  std::optional<std::size_t> size;  // none when its data can't be found in the user memory
};

struct BackupText {
  std::string summary;  // the three parts and the number of variables
  std::vector<BackupVariable> variables;
  std::string problem;  // why the backup can't be read
  std::string warning;  // what is wrong with a backup that can still be read, or ""
};

// A memory backup: its 9-byte header (system part length, 1Dh, user memory
// length, variable table length, address of the user memory) and its three
// parts. The variables come from the table, which the calculator keeps
// backwards from the end of its memory. A user memory that runs past FFFFh,
// the end of the calculator's address space, is warned of: the addresses
// of what lies beyond have wrapped.
BackupText DescribeBackup(std::span<const std::uint8_t> header, std::span<const std::uint8_t> system,
                          std::span<const std::uint8_t> user, std::span<const std::uint8_t> table);

// A 1-bit picture: rows top first, 16 bytes per row, bit 7 the leftmost
// pixel, 1 dark.
struct PictureBits {
  int width = 128;
  int height = 0;
  std::span<const std::uint8_t> rows;  // height * 16 bytes
};

// The picture of a picture variable (11h, 128x63) or a screen image (14h,
// 128x64), or none with the reason in *why.
std::optional<PictureBits> PictureOf(std::uint8_t typeCode, std::span<const std::uint8_t> data, std::string* why);
