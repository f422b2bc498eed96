// TI-85 variables made from text: the forms a value is shown in (a real,
// a complex pair, a list, a vector, a matrix, a string) read back into the
// calculator's bytes, and the single-variable file around them. No I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ti85_vars/ti85_real.h"
#include "ti85_vars/var_file.h"

// A variable's type code and data section, or why the text can't be one.
struct MadeValue {
  std::uint8_t typeCode = 0;
  Bytes data;
  std::string problem;     // then data is empty
  int column = 0;          // where the fault is, 1-based in characters; 0 when it has no place
  bool outOfRange = false;  // the problem is a number beyond what the calculator holds
  bool ok() const { return problem.empty(); }
  // The problem with its column in front: "column 4: a number is missing".
  std::string message() const;
};

// The value a text writes, its type following from the text: "-1.5E-7" or
// "⁻1.5ᴇ⁻7" a real, "(1,-2)" or the polar "(2∠1.5)" (radians) a complex
// number, "{1,2.5,-3}" a list, "[1,2,3]" a vector, "[[1,2][3,4]]" a
// matrix (columns first in its dimension bytes, elements row by row),
// "\"HELLO\"" a string in the calculator's character set. Elements are
// separated by commas or blanks; a complex element makes the whole list,
// vector or matrix complex. Numbers are rounded half up to 14 digits.
MadeValue MakeValue(std::string_view text);

// One number of a list, vector or matrix.
struct Ti85Number {
  Ti85Real re;
  Ti85Real im;
  bool complex = false;
};

// The data of a list (vector: a vector) or a matrix of these numbers, complex
// when any of them is; none fit a vector of more than 255 elements or a
// matrix of more than 255 rows or columns, or rows of unequal length.
MadeValue SequenceValue(std::span<const Ti85Number> numbers, bool vector);
MadeValue MatrixValue(const std::vector<std::vector<Ti85Number>>& rows);

// Whether a name can be a TI-85 variable's: 1 to 8 characters of its set,
// letters and digits, a letter first.
bool IsTi85VariableName(std::string_view name);
// The same for a name in the calculator's codes.
bool IsTi85NameCodes(std::span<const std::uint8_t> codes);

// The type code a value made from text has in a file whose extension ends in
// this letter ("*.85l": 'l'): its own when the letter is its type's, a
// constant's for a number in a ".85k" file; none when they disagree.
std::optional<std::uint8_t> TypeForLetter(std::uint8_t madeType, char letter);

// The variable file of one variable named name (UTF-8, checked with
// IsTi85VariableName), or none and why.
std::optional<Bytes> SingleVariableFile(std::string_view name, std::uint8_t typeCode, std::span<const std::uint8_t> data,
                                        std::string* why);
