// Lists, vectors and matrices to and from the comma-separated values a
// spreadsheet reads and writes (RFC 4180: commas between cells, cells with
// commas, quotes or line ends between double quotes). No I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/var_make.h"

enum class CsvShape { Any, List, Vector, Matrix };

struct CsvValue {
  MadeValue value;                 // its problem names the row and the column
  std::vector<std::string> notes;  // what was skipped: blank lines, a header row
};

// The variable of a spreadsheet's cells. Any: one column or one row makes
// a list, a block a matrix; List and Vector take one column or one row,
// Matrix any block. Blank lines are skipped, and so is a first row of
// cells that aren't numbers (a header); a header whose cells pair up as
// "... re" and "... im" makes each two columns one complex number, the
// form ValueCsv writes complex values in.
CsvValue CsvToValue(std::string_view text, CsvShape shape);

struct CsvText {
  std::string text;
  std::string problem;  // why the variable has no CSV form
};

// A variable's data as CSV: a real, one line; a complex number, the list
// or vector elements, one line each; a matrix, one line a row; complex
// values as two cells headed "re" and "im"; a string, one quoted cell.
// Numbers in plain decimal, 14 digits ("2.5", "-6000", "1.5E-7").
CsvText ValueCsv(std::uint8_t typeCode, std::span<const std::uint8_t> data);

// A real as a spreadsheet reads it.
std::string CsvNumber(const Ti85Real& real);
