/*
 * Turns spreadsheet text into calculator values and back. On the way in, Separator picks the cell
 * separator, which also settles whether a comma is a decimal point; Records splits the text, and
 * CsvToValue drops blank rows and a header, reads each cell with CellNumber and builds a sequence
 * or a matrix from the block. On the way out, ValueCsv first has the data checked, then reads
 * counts and reals straight from the bytes. ComplexHeader and PairsHeader must agree on the "re"
 * and "im" headings, or complex values written here would not read back as complex.
 */
#include "ti85_vars/var_csv.h"

#include <algorithm>
#include <cctype>

#include "platform/byte_fields.h"
#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/var_values.h"

namespace {

constexpr std::size_t ComplexSize = 2 * RealSize;

struct CsvRecord {
  std::vector<std::string> cells;
  int row = 0;  // 1-based, as a spreadsheet numbers its rows
};

// Drops spaces and tabs only; a cell of nothing else gives an empty string.
std::string Trimmed(std::string_view cell) {
  std::size_t start = cell.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  std::size_t end = cell.find_last_not_of(" \t");
  return std::string(cell.substr(start, end - start + 1));
}

std::string Lower(std::string text) {
  // The cast matters: std::tolower is undefined for negative values, which bytes of UTF-8 text can
  // be where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The cell separator of a CSV text: a semicolon where one stands outside
// double quotes (spreadsheets that write decimal commas separate their
// cells so), else a comma.
char Separator(std::string_view text) {
  // A doubled quote flips the state twice and so changes nothing. "1;2,5" gives a semicolon, while
  // "a;b" in quotes followed by ,3 gives a comma.
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) return ';';
  }
  return ',';
}

// The records of a CSV text: cells between separators, a cell in double
// quotes may hold separators, line ends and doubled quotes. Line ends are
// LF or CRLF.
std::vector<CsvRecord> Records(std::string_view text, char separator, std::string* why) {
  std::vector<CsvRecord> records;
  // A record starts with one empty cell, so cells.back() is valid from the first character on.
  CsvRecord record{{std::string()}, 1};
  std::size_t i = 0;
  bool quoted = false;
  while (i < text.size()) {
    char c = text[i];
    if (quoted) {
      // This test must come before the one for a closing quote, since a doubled quote inside a
      // quoted cell stands for one quote character.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        record.cells.back() += '"';
        i += 2;
        continue;
      }
      if (c == '"') {
        quoted = false;
      } else {
        record.cells.back() += c;
      }
      ++i;
      continue;
    }
    // A quote opens a quoted cell only where nothing but blanks came before it, and those blanks
    // are dropped. After other text it is an ordinary character.
    if (c == '"' && Trimmed(record.cells.back()).empty()) {
      record.cells.back().clear();
      quoted = true;
    } else if (c == separator) {
      record.cells.emplace_back();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      // Steps over the CR so that the common step below passes the LF. A CR without an LF stays in
      // the cell as text.
      if (c == '\r') ++i;
      records.push_back(std::move(record));
      // Rows are numbered by record, so a line end inside a quoted cell doesn't raise the count.
      record = CsvRecord{{std::string()}, int(records.size()) + 1};
    } else {
      record.cells.back() += c;
    }
    ++i;
  }
  if (quoted) {
    *why = "row " + std::to_string(record.row) + ": a quoted cell is not closed";
    return {};
  }
  // Adds a last line that has no line end. A text that does end in one leaves a single empty cell
  // here, which is no record.
  if (record.cells.size() > 1 || !record.cells[0].empty()) records.push_back(std::move(record));
  return records;
}

bool Blank(const CsvRecord& record) {
  for (const std::string& cell : record.cells) {
    if (!Trimmed(cell).empty()) return false;
  }
  return true;
}

// The number of a cell: a real, or a complex pair written "(1,2)"; with
// decimal commas a comma in a real is its decimal point ("2,5").
std::optional<Ti85Number> CellNumber(std::string cell, bool decimalComma, bool* outOfRange) {
  // Turns "2,5" into "2.5" but leaves "(1,2)" alone, because there the comma parts the real from
  // the imaginary value.
  if (decimalComma && !cell.starts_with('(')) std::replace(cell.begin(), cell.end(), ',', '.');
  MadeValue value = MakeValue(cell);
  *outOfRange = value.outOfRange;
  // Only a real (00h) or a complex number (01h) counts as a cell's number. The out-of-range flag
  // is already set by now, so a caller can tell a number too large from text that is no number.
  if (!value.ok() || value.typeCode > 0x01) return std::nullopt;
  Ti85Number number;
  number.re = *DecodeReal(value.data);
  number.complex = value.typeCode == 0x01;
  if (number.complex) number.im = *DecodeReal(std::span(value.data).subspan(RealSize));
  return number;
}

// Whether a cell holds digits and only what numbers are written with
// ("1.234,5", "1e5e"): a number written wrong, never a heading.
bool LooksNumeric(const std::string& cell) {
  // An empty cell has no digit, so it can stand in a header. A heading such as "E1" does count as
  // numeric.
  return cell.find_first_of("0123456789") != std::string::npos &&
         cell.find_first_not_of("0123456789.,+-Ee() ") == std::string::npos;
}

// A header is a row of headings: no cell a number, nor one that looks like one.
bool IsHeader(const CsvRecord& record, bool decimalComma) {
  for (const std::string& cell : record.cells) {
    bool range = false;
    std::string trimmed = Trimmed(cell);
    // A number beyond the calculator's range still makes the row data, so it is reported later
    // instead of being skipped as a heading.
    if (CellNumber(trimmed, decimalComma, &range) || range || LooksNumeric(trimmed)) return false;
  }
  return true;
}

// A header of "re" and "im" pairs, as ValueCsv writes them: "re" and "im",
// or "NAME re" and "NAME im" with the same NAME; each two columns one
// complex number.
bool PairsHeader(const CsvRecord& header) {
  if (header.cells.size() % 2) return false;
  for (std::size_t i = 0; i < header.cells.size(); i += 2) {
    // Case is ignored on both sides, so "A RE" pairs with "a im". The three characters cut off
    // below are the blank and the "re" or "im".
    std::string re = Lower(Trimmed(header.cells[i])), im = Lower(Trimmed(header.cells[i + 1]));
    bool paired = (re == "re" && im == "im") ||
                  (re.ends_with(" re") && im.ends_with(" im") && re.substr(0, re.size() - 3) == im.substr(0, im.size() - 3));
    if (!paired) return false;
  }
  return true;
}

std::string RowList(const std::vector<int>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows 2, 5 and 9 come out as "2, 5 and 9", and two rows as "2 and 5".
    if (i) text += i + 1 == rows.size() ? " and " : ", ";
    text += std::to_string(rows[i]);
  }
  return text;
}

// The notes go along with a refusal, so the user still learns which rows were skipped before the
// problem.
CsvValue Refuse(std::string problem, std::vector<std::string> notes = {}) {
  CsvValue result;
  result.value.problem = std::move(problem);
  result.notes = std::move(notes);
  return result;
}

// Takes the column counted from 0 and shows it counted from 1, while the row is already 1-based.
std::string Cell(int row, std::size_t column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column + 1) + ": ";
}

std::string NumberCells(std::span<const std::uint8_t> bytes, bool complex) {
  // Dereferences without a test, so the bytes must hold one full real, or two for a complex
  // number.
  std::string line = CsvNumber(*DecodeReal(bytes));
  if (complex) line += "," + CsvNumber(*DecodeReal(bytes.subspan(RealSize)));
  return line;
}

// Lines of count numbers each, back to back from data.
std::string NumberLines(std::span<const std::uint8_t> data, std::size_t lines, std::size_t perLine, bool complex) {
  std::size_t size = complex ? ComplexSize : RealSize;
  std::string text;
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::size_t i = 0; i < perLine; ++i) {
      // Numbers are stored line after line: with 3 to a line, the last one of the second line has
      // index 1 * 3 + 2 = 5. A complex number takes one place here but writes two cells.
      if (i) text += ',';
      text += NumberCells(data.subspan((line * perLine + i) * size, size), complex);
    }
    text += '\n';
  }
  return text;
}

// Two numbered columns give "1 re,1 im,2 re,2 im"; one without numbers gives "re,im".
std::string ComplexHeader(std::size_t columns, bool numbered) {
  std::string text;
  for (std::size_t i = 1; i <= columns; ++i) {
    if (i > 1) text += ',';
    std::string prefix = numbered ? std::to_string(i) + " " : "";
    text += prefix + "re," + prefix + "im";
  }
  return text + "\n";
}

}  // namespace

std::string CsvNumber(const Ti85Real& real) {
  std::string shown = FormatReal(real, RealDigits);
  std::string text;
  for (std::size_t i = 0; i < shown.size();) {
    // The calculator's minus and its small capital E each take three bytes in UTF-8, hence the
    // steps of 3. A leading point gets a zero, also after a minus: minus .5 with exponent minus 7
    // becomes "-0.5E-7".
    if (shown.compare(i, 3, "\u207B") == 0) {
      text += '-';
      i += 3;
    } else if (shown.compare(i, 3, "\u1D07") == 0) {
      text += 'E';
      i += 3;
    } else {
      if (shown[i] == '.' && (text.empty() || text == "-")) text += '0';
      text += shown[i++];
    }
  }
  return text;
}

CsvValue CsvToValue(std::string_view text, CsvShape shape) {
  // Left in place, the mark would count as text of the first cell, and a quote after it would no
  // longer open a quoted cell.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // the byte order mark some spreadsheets write
  std::string why;
  const char separator = Separator(text);
  const bool decimalComma = separator == ';';
  std::vector<CsvRecord> records = Records(text, separator, &why);
  if (!why.empty()) return Refuse(why);

  std::vector<std::string> notes;
  // The separator is worth a note only if some row really has more than one cell.
  bool separated = std::any_of(records.begin(), records.end(), [](const CsvRecord& r) { return r.cells.size() > 1; });
  if (separated) {
    notes.push_back(decimalComma ? "cells separated by semicolons (a comma in a number is its decimal point)"
                                 : "cells separated by commas");
  }
  std::vector<int> blanks;
  // Points into records, which must not change from here on.
  std::vector<const CsvRecord*> rows;
  bool header = false, pairs = false;
  for (const CsvRecord& record : records) {
    if (Blank(record)) {
      // Only the first row that isn't blank can be a header. A second row of headings lands among
      // the data and is refused at its first cell.
      blanks.push_back(record.row);
    } else if (rows.empty() && !header && IsHeader(record, decimalComma)) {
      header = true;
      pairs = PairsHeader(record);
      notes.push_back("row " + std::to_string(record.row) + " skipped: a header" +
                      (pairs ? ", its columns pairs of real and imaginary parts" : ""));
    } else {
      rows.push_back(&record);
    }
  }
  if (!blanks.empty()) {
    notes.push_back(std::to_string(blanks.size()) + (blanks.size() == 1 ? " blank line" : " blank lines") +
                    " skipped (row" + (blanks.size() == 1 ? " " : "s ") + RowList(blanks) + ")");
  }
  if (rows.empty()) return Refuse("the file holds no numbers", notes);

  std::vector<std::vector<Ti85Number>> numbers;
  for (const CsvRecord* record : rows) {
    const std::vector<std::string>& cells = record->cells;
    // Rows are measured against the first data row, not against the header, whose width is not
    // compared.
    if (cells.size() != rows[0]->cells.size()) {
      return Refuse("row " + std::to_string(record->row) + " has " + std::to_string(cells.size()) + " cells, row " +
                        std::to_string(rows[0]->row) + " has " + std::to_string(rows[0]->cells.size()),
                    notes);
    }
    if (pairs && cells.size() % 2) {
      return Refuse("row " + std::to_string(record->row) + ": the cells don't pair up as real and imaginary parts",
                    notes);
    }
    std::vector<Ti85Number>& row = numbers.emplace_back();
    for (std::size_t column = 0; column < cells.size(); ++column) {
      std::string cell = Trimmed(cells[column]);
      bool range = false;
      std::optional<Ti85Number> number = CellNumber(cell, decimalComma, &range);
      // Emptiness and range are tested before the general failure, so that the message names the
      // closer reason.
      if (cell.empty()) return Refuse(Cell(record->row, column) + "the cell is empty", notes);
      if (range) return Refuse(Cell(record->row, column) + cell + " is beyond what the calculator holds", notes);
      // Under a header of pairs a cell must be a plain real, as the two cells already make up the
      // complex number.
      if (!number || (pairs && number->complex)) {
        return Refuse(Cell(record->row, column) + "\"" + cell + "\" is not a number", notes);
      }
      // Even columns start a number and odd ones fill in its imaginary part: 1,2,3,4 becomes (1,2)
      // and (3,4), so the row's width is then 2, not 4.
      if (pairs && column % 2) {
        row.back().im = number->re;
        row.back().complex = true;
      } else {
        row.push_back(*number);
      }
    }
  }

  std::size_t height = numbers.size(), width = numbers[0].size();
  // Measured after pairing, so one "re" and one "im" column count as a single column. A lone
  // number is a line too, and with Any becomes a list of one.
  bool line = height == 1 || width == 1;
  CsvValue result;
  if (shape == CsvShape::Matrix || (shape == CsvShape::Any && !line)) {
    result.value = MatrixValue(numbers);
  } else if (!line) {
    return Refuse(std::string("a ") + (shape == CsvShape::Vector ? "vector" : "list") +
                      " is one column or one row; this is a block of " + std::to_string(height) + " rows and " +
                      std::to_string(width) + " columns",
                  notes);
  } else {
    std::vector<Ti85Number> sequence;
    // Joining the rows in order serves a column and a row alike, since one of the two sides is 1.
    for (const std::vector<Ti85Number>& row : numbers) sequence.insert(sequence.end(), row.begin(), row.end());
    result.value = SequenceValue(sequence, shape == CsvShape::Vector);
  }
  result.notes = std::move(notes);
  return result;
}

CsvText ValueCsv(std::uint8_t typeCode, std::span<const std::uint8_t> data, const std::string& name) {
  ValueText value = DescribeValue(typeCode, data);
  // Has to come first: the cases below read counts and elements with no length checks of their
  // own.
  if (!value.problem.empty()) return {{}, "the " + value.kind + " can't be read: " + value.problem};
  if (std::string bad = NumberProblem(typeCode, data, name); !bad.empty()) return {{}, bad + ": there is no number to write"};
  bool complex = IsComplexType(typeCode);
  std::string header = complex ? ComplexHeader(1, false) : "";
  switch (typeCode) {
    case 0x00: case 0x01: case 0x08: case 0x09:
      return {header + NumberLines(data, 1, 1, complex), {}};
    case 0x02: case 0x03:
      return {header + NumberLines(data.subspan(2), data[1], 1, complex), {}};
    case 0x04: case 0x05:
      return {header + NumberLines(data.subspan(2), ReadLe16(data, 0), 1, complex), {}};
    case 0x06: case 0x07:
      // A matrix stores its columns in byte 0 and its rows in byte 1: 02h 03h gives three lines of
      // two numbers.
      if (complex) header = ComplexHeader(data[0], true);
      return {header + NumberLines(data.subspan(2), data[1], data[0], complex), {}};
    case 0x0C: {
      std::span<const std::uint8_t> chars = data.subspan(2);
      if (chars.size() >= 3 && chars[0] == 0) return {{}, "an assembly program in a string has no CSV form"};
      std::string text = "\"";
      // Quotes still in the escaped text are doubled, as CSV wants. Going byte by byte is fine,
      // since a quote's byte can't occur inside a longer UTF-8 character.
      for (char c : Ti85EscapedText(chars)) text += c == '"' ? std::string("\"\"") : std::string(1, c);
      return {text + "\"\n", {}};
    }
    default:
      return {{}, "a " + ValueTypeName(typeCode) + " has no CSV form"};
  }
}
