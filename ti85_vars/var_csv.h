// Lists, vectors and matrices to and from the comma-separated values a
// spreadsheet reads and writes (RFC 4180: commas between cells, cells with
// commas, quotes or line ends between double quotes), and the form most of
// Europe's spreadsheets write: semicolons between cells, decimal commas in
// the numbers. No I/O.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ti85_vars/var_make.h"

enum class CsvShape { Any, List, Vector, Matrix };

struct CsvValue {
  MadeValue value;                 // its problem names the row and the column
  std::vector<std::string> notes;  // what was skipped: blank lines, a header row
};

// The variable of a spreadsheet's cells. Any: one column or one row makes
// a list, a block a matrix; List and Vector take one column or one row,
// Matrix any block. Cells are separated by semicolons where a semicolon
// stands outside quotes, and then a comma in a number is its decimal point
// ("1;2,5"); else by commas. Blank lines are skipped, and so is a first row
// of cells that neither are nor look like numbers (a header); a header of
// "re" and "im", or "NAME re" and "NAME im", pairs makes each two columns
// one complex number, the form ValueCsv writes complex values in. The notes
// say which separator was found.
CsvValue CsvToValue(std::string_view text, CsvShape shape);

struct CsvText {
  std::string text;
  std::string problem;  // why the variable has no CSV form
};

// A variable's data as CSV: a real, one line; a complex number, the list
// or vector elements, one line each; a matrix, one line a row; complex
// values as two cells headed "re" and "im"; a string, one quoted cell.
// Numbers in plain decimal, 14 digits ("2.5", "-6000", "1.5E-7"). An
// element that is no number (NumberProblem) is refused, named after the
// variable's name as shown.
CsvText ValueCsv(std::uint8_t typeCode, std::span<const std::uint8_t> data, const std::string& name);

// A real as a spreadsheet reads it.
std::string CsvNumber(const Ti85Real& real);
