/*
 * Turns the stored bytes of TI-85 variables into text, and finds their faults and sizes.
 * DescribeValue picks a reader by type code; it returns a kind and lines of text, or a problem
 * when the bytes do not fit the layout exactly. NumberProblem builds on that check and then looks
 * at each number for something the calculator could not hold. ValueDataSize works the other way
 * round: it learns from the first bytes how long a value is, which DescribeBackup needs because a
 * backup's variable table gives addresses but no sizes. PictureOf checks pictures and screen
 * images and gives their pixel rows.
 */
#include "ti85_vars/var_values.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>

#include "platform/byte_fields.h"
#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/ti85_real.h"
#include "ti85_vars/ti85_tokens.h"

namespace {

using Span = std::span<const std::uint8_t>;

constexpr std::size_t PictureBytes = 1008;  // 128 x 63 pixels
constexpr std::size_t ScreenBytes = 1024;   // 128 x 64
constexpr std::size_t ComplexSize = 2 * RealSize;
constexpr std::size_t AddressSpace = 0x10000;  // the calculator's 64 KiB

// Pads with zeros to the width and adds the h: 5 gives 05h, and with width 4 it gives 0005h.
std::string Hex(unsigned value, int width = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*Xh", width, value);
  return text;
}

// The plural is a plain s added for counts other than 1, so 0 reads as "0 bytes". Words with
// another plural would not fit.
std::string Count(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// A problem carries no lines, so whatever a reader had gathered before the fault is dropped.
ValueText Problem(std::string kind, std::string problem) { return ValueText{std::move(kind), {}, std::move(problem)}; }

// A read position over a variable's data that never steps outside it.
class DataReader {
 public:
  explicit DataReader(Span data) : data_(data) {}
  std::size_t left() const { return data_.size() - at_; }
  std::size_t offset() const { return at_; }
  // Takes all of the count or nothing, and a refusal leaves the position where it was. That keeps
  // at_ within the data, so the subtraction in left cannot go below zero. The byte and word
  // readers are built on it and share the rule.
  std::optional<Span> take(std::size_t count) {
    if (left() < count) return std::nullopt;
    Span part = data_.subspan(at_, count);
    at_ += count;
    return part;
  }
  std::optional<std::uint8_t> byte() {
    auto part = take(1);
    return part ? std::optional<std::uint8_t>((*part)[0]) : std::nullopt;
  }
  std::optional<std::uint16_t> word() {
    auto part = take(2);
    return part ? std::optional<std::uint16_t>(ReadLe16(*part, 0)) : std::nullopt;
  }

 private:
  Span data_;
  std::size_t at_ = 0;
};

// The decoded result is used without a check, so callers must first make sure that the bytes of a
// whole real are there.
std::string RealText(Span bytes) { return FormatReal(*DecodeReal(bytes)); }

// A real, or a complex number as the calculator's (re,im) pair.
std::string NumberText(Span bytes, bool complex) {
  if (!complex) return RealText(bytes);
  return "(" + RealText(bytes.first(RealSize)) + "," + RealText(bytes.subspan(RealSize)) + ")";
}

// The characters of UTF-8 text (the calculator's minus is one of several bytes).
std::size_t Characters(const std::string& text) {
  return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// count numbers back to back, each in elementSize bytes, between open and close.
std::string NumberRow(Span bytes, std::size_t count, bool complex, const char* open, const char* close) {
  std::string text = open;
  std::size_t size = complex ? ComplexSize : RealSize;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += NumberText(bytes.subspan(i * size, size), complex);
  }
  return text + close;
}

// The element count a layout announces against the bytes that are there.
std::string CountProblem(const char* what, std::size_t announced, std::size_t needed, std::size_t held) {
  return std::string(what) + " says " + std::to_string(announced) + " elements, which take " +
         Count(needed, "byte") + ", but its data holds " + std::to_string(held);
}

// What makes a real no number the calculator could hold, or "".
std::string RealFault(const Ti85Real& real) {
  if (real.undefined()) return "is undefined";
  if (!real.valid()) return "has a digit above 9";
  if (real.zero()) return {};
  // The power of ten of the first digit that isn't 0.
  auto first = std::find_if(real.digits.begin(), real.digits.end(), [](std::uint8_t d) { return d != 0; });
  // Leading zeros lower the real power of ten. Digits 0, 0, 5 with a stored exponent of 1000 mean
  // 5E998 and pass; the same digits with -998 mean 5E-1000 and are refused.
  int exponent = real.exponent - int(first - real.digits.begin());
  if (std::abs(exponent) <= MaxRealExponent) return {};
  return "has the exponent " + std::to_string(exponent) + ", beyond -999 to 999";
}

ValueText Numbers(std::uint8_t type, Span data) {
  bool complex = type == 0x01 || type == 0x09;
  std::size_t size = complex ? ComplexSize : RealSize;
  std::string kind = ValueTypeName(type);
  if (data.size() != size) {
    return Problem(kind, "a " + kind + " takes " + Count(size, "byte") + ", this one " + std::to_string(data.size()));
  }
  return ValueText{kind, {NumberText(data, complex)}, {}};
}

// The two leading bytes mean different things: a vector has a fixed 1 and a one-byte count, a list
// a 16-bit count. So 01 03 is a vector of 3, while a list of 3 starts 03 00.
ValueText Sequence(std::uint8_t type, Span data) {
  bool vector = type == 0x02 || type == 0x03;
  bool complex = type == 0x03 || type == 0x05;
  std::size_t size = complex ? ComplexSize : RealSize;
  std::string kind = ValueTypeName(type);
  if (data.size() < 2) return Problem(kind, "the data is too short for an element count");
  if (vector && data[0] != 1) return Problem(kind, "a vector's first byte is 1, this one's is " + Hex(data[0]));
  std::size_t count = vector ? data[1] : ReadLe16(data, 0);
  // The test for two bytes above keeps this subtraction from wrapping. Surplus bytes are refused
  // as well as missing ones.
  if (data.size() - 2 != count * size) {
    return Problem(kind, CountProblem(vector ? "the vector" : "the list", count, 2 + count * size, data.size()));
  }
  kind += ", " + Count(count, "element");
  return ValueText{kind, {NumberRow(data.subspan(2), count, complex, vector ? "[" : "{", vector ? "]" : "}")}, {}};
}

// Accepts a dimension of 0 when the size agrees, so that it can still be shown; NumberProblem is
// the one that refuses it.
ValueText Matrix(std::uint8_t type, Span data) {
  bool complex = type == 0x07;
  std::size_t size = complex ? ComplexSize : RealSize;
  std::string kind = ValueTypeName(type);
  if (data.size() < 2) return Problem(kind, "the data is too short for the dimensions");
  // The column count comes first, then the row count, then the elements
  // row by row, as the TI-85 link guides describe it.
  std::size_t columns = data[0], rows = data[1];
  if (data.size() - 2 != rows * columns * size) {
    return Problem(kind, CountProblem("the matrix", rows * columns, 2 + rows * columns * size, data.size()));
  }
  // The kind names rows first, the reverse of the stored order: the bytes 03 02 read as 2x3.
  ValueText value{kind + ", " + std::to_string(rows) + "x" + std::to_string(columns), {}, {}};
  // The columns line up as the calculator shows them: each element padded
  // after it to the widest of its column.
  std::vector<std::vector<std::string>> cells(rows);
  // All cells are turned into text before a line is built, because the width of a column is known
  // only after its last row.
  std::vector<std::size_t> widths(columns, 0);
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      cells[row].push_back(NumberText(data.subspan(2 + (row * columns + column) * size, size), complex));
      widths[column] = std::max(widths[column], Characters(cells[row].back()));
    }
  }
  for (std::size_t row = 0; row < rows; ++row) {
    std::string line = row == 0 ? "[[" : " [";
    for (std::size_t column = 0; column < columns; ++column) {
      if (column) line += ' ';
      line += cells[row][column];
      // The last column gets no padding, so the closing bracket follows its number directly. The
      // width is the largest in the column, so the difference is not negative.
      if (column + 1 < columns) line += std::string(widths[column] - Characters(cells[row][column]), ' ');
    }
    value.lines.push_back(line + (row + 1 == rows ? "]]" : "]"));
  }
  // Without rows the loop above writes no line at all, brackets included.
  if (rows == 0) value.lines.push_back("[]");
  return value;
}

// Gives one line more than there are line breaks: empty text is one empty line, and a break at the
// end leaves an empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// The bytes after a 16-bit length that must match the data: strings,
// programs, equations.
std::optional<Span> Counted(Span data, std::string* why) {
  // Must come before the length is read and before 2 is taken from the size.
  if (data.size() < 2) {
    *why = "the data is too short for its length";
    return std::nullopt;
  }
  std::size_t length = ReadLe16(data, 0);
  // The length has to match exactly, in both directions. The readers that use this result can
  // therefore take the end of the span as the end of the value.
  if (length != data.size() - 2) {
    *why = "its length says " + Count(length, "byte") + ", but " + std::to_string(data.size() - 2) + " follow";
    return std::nullopt;
  }
  return data.subspan(2);
}

// An id that is not listed gives an empty name, for which the caller shows the id in hex.
std::string_view ShellName(std::uint8_t id) {
  switch (id) {
    case 0x42: return "Summit (BASIC subroutine)";
    case 0x4E: case 0x52: return "Summit";
    case 0x53: return "Summit (shell patch)";
    case 0x54: return "Summit (resident)";
    case 0x50: return "PhatOS or Peak";
    case 0x70: return "Peak";
    case 0xBD: return "SuperNova";
    case 0xF8: return "FutureOS";
    case 0xF9: return "Usgard";
    case 0xFB: return "Rigel (library)";
    case 0xFC: return "Rigel";
    case 0xFD: return "ZShell 4.0";
    default: return {};
  }
}

// Faults in the length are reported first, then the text is told apart from machine code by its
// first byte.
ValueText String(Span data) {
  std::string why;
  std::optional<Span> chars = Counted(data, &why);
  if (!chars) return Problem("string", why);
  // The TI-85 shells keep machine code in strings: 00h, the shell's id, an
  // offset, a NUL-terminated description, then the code.
  if (chars->size() >= 3 && (*chars)[0] == 0) {
    std::string_view shell = ShellName((*chars)[1]);
    ValueText value{"string, " + Count(chars->size(), "byte") + ", an assembly program for " +
                        (shell.empty() ? "a shell with id " + Hex((*chars)[1]) : std::string(shell)),
                    {}, {}};
    Span rest = chars->subspan(3);
    // The description is shown only when its closing NUL is found; the kind still tells of the
    // program without it. The code after the NUL is not shown.
    auto nul = std::find(rest.begin(), rest.end(), 0);
    if (nul != rest.end()) value.lines.push_back("\"" + Ti85EscapedText(rest.first(std::size_t(nul - rest.begin()))) + "\"");
    return value;
  }
  return ValueText{"string, " + Count(chars->size(), "character"), {"\"" + Ti85EscapedText(*chars) + "\""}, {}};
}

// The first byte of the body decides between typed characters and tokens. An empty body has no
// such byte and goes to Detokenize.
ValueText Program(Span data) {
  std::string why;
  std::optional<Span> body = Counted(data, &why);
  if (!body) return Problem("program", why);
  std::string kind = "program, " + Count(body->size(), "byte");
  if (!body->empty() && (*body)[0] == 0) {
    // Not yet tokenized: the characters as typed, D6h between lines; a
    // second 00h marks the program locked.
    bool locked = body->size() > 1 && (*body)[1] == 0;
    // Steps over the marker, or over both when locked: 00 41 is the plain text A, and 00 00 41 is
    // the same text locked.
    Span text = body->subspan(locked ? 2 : 1);
    return ValueText{kind + (locked ? ", plain text, locked" : ", plain text"), Lines(Ti85EscapedText(text, LineBreaks::Kept)), {}};
  }
  Detokenized program = Detokenize(*body);
  if (!program.problem.empty()) return Problem(kind, program.problem);
  return ValueText{kind + (program.locked ? ", locked" : ""), Lines(program.text), {}};
}

ValueText Equation(std::uint8_t type, Span data) {
  std::string why;
  std::optional<Span> body = Counted(data, &why);
  if (!body) return Problem(ValueTypeName(type), why);
  Detokenized equation = Detokenize(*body);
  if (!equation.problem.empty()) return Problem(ValueTypeName(type), equation.problem);
  return ValueText{ValueTypeName(type), Lines(equation.text), {}};
}

// Named reals back to back.
bool NamedReals(DataReader& reader, std::initializer_list<const char*> names, std::vector<std::string>& lines) {
  for (const char* name : names) {
    std::optional<Span> bytes = reader.take(RealSize);
    if (!bytes) return false;
    lines.push_back(std::string(name) + " = " + RealText(*bytes));
  }
  return true;
}

// The high half of the code picks the variable and the low half its number, where 0 means none:
// 10h is Q, 13h is Q3, 21h is Q'1. Digits above 9 fall through to the hex form, so 1Ah is "code
// 1Ah".
std::string AxisName(std::uint8_t code) {
  int number = code & 0x0F;
  std::string suffix = number ? std::to_string(number) : "";
  if (code == 0x00) return "t";
  if ((code & 0xF0) == 0x10 && number <= 9) return "Q" + suffix;
  if ((code & 0xF0) == 0x20 && number <= 9) return "Q'" + suffix;
  return "code " + Hex(code);
}

// Bits 4 and 5 work the other way round from bits 2 and 6: set, they turn coordinates and axes
// off. So 24h reads "DrawLine SeqG GridOn RectGC CoordOn AxesOff LabelOff". The top bit is not
// looked at.
std::string ModeText(std::uint8_t mode) {
  std::string text = mode & 0x01 ? "DrawDot" : "DrawLine";
  text += mode & 0x02 ? " SimulG" : " SeqG";
  text += mode & 0x04 ? " GridOn" : " GridOff";
  text += mode & 0x08 ? " PolarGC" : " RectGC";
  text += mode & 0x10 ? " CoordOff" : " CoordOn";
  text += mode & 0x20 ? " AxesOff" : " AxesOn";
  text += mode & 0x40 ? " LabelOn" : " LabelOff";
  return text;
}

// The order matters: graph databases from 0Dh and window settings from 17h are turned into these
// values by subtracting the first code.
enum class GraphMode { Func, Polar, Param, DifEq };

// The window reals of a graph mode, as a graph database and the window
// settings store them, and for differential equations the two axis codes
// after them. False when the data ends first.
bool GraphSettings(GraphMode mode, DataReader& reader, std::vector<std::string>& lines) {
  switch (mode) {
    // The names must stay in the order in which the reals are stored, as nothing in the data tells
    // one from another.
    case GraphMode::Func: return NamedReals(reader, {"xMin", "xMax", "xScl", "yMin", "yMax", "yScl"}, lines);
    case GraphMode::Polar:
      return NamedReals(reader, {"θMin", "θMax", "θStep", "xMin", "xMax", "xScl", "yMin", "yMax", "yScl"}, lines);
    case GraphMode::Param:
      return NamedReals(reader, {"tMin", "tMax", "tStep", "xMin", "xMax", "xScl", "yMin", "yMax", "yScl"}, lines);
    case GraphMode::DifEq: {
      if (!NamedReals(reader, {"difTol", "tPlot", "tMin", "tMax", "tStep", "xMin", "xMax", "xScl", "yMin", "yMax", "yScl"},
                      lines)) {
        return false;
      }
      std::optional<Span> axes = reader.take(2);
      if (axes) lines.push_back("axes: x " + AxisName((*axes)[0]) + ", y " + AxisName((*axes)[1]));
      return axes.has_value();
    }
  }
  return false;
}

// An equation inside a graph database: a 16-bit length and its tokens.
std::optional<std::string> InnerEquation(DataReader& reader, std::string* why) {
  std::optional<std::uint16_t> length = reader.word();
  // A missing length word also leaves the tokens empty, so the one test below covers both ways of
  // running out.
  std::optional<Span> tokens = length ? reader.take(*length) : std::nullopt;
  if (!tokens) {
    *why = "a function runs past the end of the data";
    return std::nullopt;
  }
  Detokenized text = Detokenize(*tokens);
  if (!text.problem.empty()) {
    *why = text.problem;
    return std::nullopt;
  }
  return text.text;
}

// Reads in stored order: the mode byte, the window reals, a function count, then the functions.
// Nothing marks where a part begins, so a misread size would shift all that follows.
ValueText GraphDatabase(std::uint8_t type, Span data) {
  std::string kind = ValueTypeName(type);
  std::string why;
  std::optional<Span> body = Counted(data, &why);
  if (!body) return Problem(kind, why);
  DataReader reader(*body);
  ValueText value{kind, {}, {}};
  std::optional<std::uint8_t> mode = reader.byte();
  bool ok = mode.has_value();
  if (ok) value.lines.push_back("mode: " + ModeText(*mode));
  // 0Dh-10h: function, polar, parametric, differential equation.
  GraphMode graph = GraphMode(type - 0x0D);
  // Parametric functions do not reach this prefix, as they write their own xt and yt names.
  const char* prefix = graph == GraphMode::Polar ? "r" : graph == GraphMode::DifEq ? "Q'" : "y";
  // Once ok is false nothing more is read, so a shortage in the mode, the settings or the count
  // ends in the one message below.
  ok = ok && GraphSettings(graph, reader, value.lines);
  std::optional<std::uint8_t> functions = ok ? reader.byte() : std::nullopt;
  if (!functions) return Problem(kind, "the data ends before the list of functions");
  for (int i = 0; i < *functions; ++i) {
    std::optional<std::uint8_t> id = reader.byte();
    if (!id) return Problem(kind, "the data ends before function " + std::to_string(i + 1) + " of " + std::to_string(*functions));
    // The low seven bits are the function's number and the top bit tells whether it is selected:
    // 83h is "y3 = ... (selected)" in a function database.
    std::string number = std::to_string(*id & 0x7F);
    std::string selected = *id & 0x80 ? " (selected)" : "";
    std::optional<std::string> first = InnerEquation(reader, &why);
    if (!first) return Problem(kind, why);
    // A parametric function is two equations under one id, x first, so both must be read before
    // the next id.
    if (type == 0x0F) {
      std::optional<std::string> second = InnerEquation(reader, &why);
      if (!second) return Problem(kind, why);
      value.lines.push_back("xt" + number + " = " + *first + selected);
      value.lines.push_back("yt" + number + " = " + *second + selected);
      continue;
    }
    value.lines.push_back(prefix + number + " = " + *first + selected);
    // A differential equation has its initial condition right after its tokens, one real for each
    // equation.
    if (type == 0x10) {
      std::optional<Span> initial = reader.take(RealSize);
      if (!initial) return Problem(kind, "the data ends inside an initial condition");
      value.lines.push_back("Q" + number + " at tMin = " + RealText(*initial));
    }
  }
  // Leftover bytes mean that the count or a length did not fit the data, so the value is refused
  // even though the functions were readable.
  if (reader.left()) return Problem(kind, Count(reader.left(), "byte") + " follow the last function");
  return value;
}

ValueText Window(std::uint8_t type, Span data) {
  std::string kind = ValueTypeName(type);
  std::string why;
  std::optional<Span> body = Counted(data, &why);
  if (!body) return Problem(kind, why);
  DataReader reader(*body);
  ValueText value{kind, {}, {}};
  bool ok = true;
  if (type != 0x1B) ok = reader.take(1).has_value();  // a byte nobody has explained
  // The saved zoom window has its own list of names and no leading byte; the other settings share
  // GraphSettings with the graph databases.
  if (ok && type == 0x1B) {
    ok = NamedReals(reader, {"zθMin", "zθMax", "zθStep", "ztPlot", "ztMin", "ztMax", "ztStep", "zxMin", "zxMax",
                             "zxScl", "zyMin", "zyMax", "zyScl"},
                    value.lines);
  } else if (ok) {
    // 17h-1Ah: function, polar, parametric, differential equation.
    ok = GraphSettings(GraphMode(type - 0x17), reader, value.lines);
    if (ok && type == 0x17) ok = reader.take(20).has_value();  // 20 more unexplained bytes
  }
  if (!ok) return Problem(kind, "the data ends before the last setting");
  // The settings have no count of their own, so the exact end of the data is the check that the
  // right layout was read.
  if (reader.left()) return Problem(kind, Count(reader.left(), "byte") + " follow the last setting");
  return value;
}

// Leaves the checks of type and size to PictureOf and counts the bits that are set, each one a
// dark pixel.
ValueText Picture(std::uint8_t type, Span data) {
  std::string why;
  std::optional<PictureBits> picture = PictureOf(type, data, &why);
  std::string kind = ValueTypeName(type);
  if (!picture) return Problem(kind, why);
  std::size_t dark = 0;
  for (std::uint8_t byte : picture->rows) dark += std::size_t(std::popcount(byte));
  return ValueText{kind + ", " + std::to_string(picture->width) + "x" + std::to_string(picture->height),
                   {Count(dark, "dark pixel")}, {}};
}

}  // namespace

// Finer than the status words of VarTypeName: it tells real from complex and the graph modes
// apart. A code without a name is shown as such, so 15h gives "type 15h".
std::string ValueTypeName(std::uint8_t typeCode) {
  switch (typeCode) {
    case 0x00: return "real";
    case 0x01: return "complex";
    case 0x02: return "real vector";
    case 0x03: return "complex vector";
    case 0x04: return "real list";
    case 0x05: return "complex list";
    case 0x06: return "real matrix";
    case 0x07: return "complex matrix";
    case 0x08: return "real constant";
    case 0x09: return "complex constant";
    case 0x0A: return "equation";
    case 0x0B: case 0x13: case 0x16: return "range";
    case 0x0C: return "string";
    case 0x0D: return "function graph database";
    case 0x0E: return "polar graph database";
    case 0x0F: return "parametric graph database";
    case 0x10: return "differential equation graph database";
    case 0x11: return "picture";
    case 0x12: return "program";
    case 0x14: return "screen image";
    case 0x17: return "function window settings";
    case 0x18: return "polar window settings";
    case 0x19: return "parametric window settings";
    case 0x1A: return "differential equation window settings";
    case 0x1B: return "saved zoom window (ZRCL)";
    case 0x1D: return "memory backup";
    default: return "type " + Hex(typeCode);
  }
}

bool IsComplexType(std::uint8_t typeCode) {
  return typeCode == 0x01 || typeCode == 0x03 || typeCode == 0x05 || typeCode == 0x07 || typeCode == 0x09;
}

// Returns the first fault met, row by row, or an empty text when there is none or when the type is
// not a number type. An empty list passes, while an empty vector or matrix does not.
std::string NumberProblem(std::uint8_t typeCode, std::span<const std::uint8_t> data, const std::string& name) {
  if (typeCode > 0x09) return {};
  // This check must come first: it proves that the bytes match the announced dimensions, and the
  // reads below rely on that without testing again.
  ValueText value = DescribeValue(typeCode, data);
  if (!value.problem.empty()) return value.problem;
  const bool vector = typeCode == 0x02 || typeCode == 0x03, list = typeCode == 0x04 || typeCode == 0x05;
  const bool matrix = typeCode == 0x06 || typeCode == 0x07;
  // Elements as rows and columns: a list or vector is one column.
  std::size_t columns = 1, rows = 1, start = 0;
  if (vector || list || matrix) {
    start = 2;
    columns = matrix ? data[0] : 1;
    // The count is read as DescribeValue's readers take it: a word for a list, the second byte for
    // a vector or matrix.
    rows = list ? ReadLe16(data, 0) : data[1];
    if (matrix && (rows == 0 || columns == 0)) {
      return name + " is a matrix of " + (rows ? Count(rows, "row") : "no rows") + " and " +
             (columns ? Count(columns, "column") : "no columns");
    }
    if (vector && rows == 0) return name + " is a vector of no elements";
  }
  const bool complex = IsComplexType(typeCode);
  std::size_t size = complex ? ComplexSize : RealSize;
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      Span element = data.subspan(start + (row * columns + column) * size, size);
      // Complex numbers are checked half by half, so the message can name the part, as in "the
      // imaginary part of A(2,1) is undefined". Places are counted from 1.
      for (int part = 0; part < (complex ? 2 : 1); ++part) {
        std::string fault = RealFault(*DecodeReal(element.subspan(std::size_t(part) * RealSize)));
        if (fault.empty()) continue;
        std::string shown = name;
        if (matrix) shown += "(" + std::to_string(row + 1) + "," + std::to_string(column + 1) + ")";
        else if (vector || list) shown += "(" + std::to_string(row + 1) + ")";
        if (complex) shown = std::string(part ? "the imaginary part of " : "the real part of ") + shown;
        return shown + " " + fault;
      }
    }
  }
  return {};
}

// GraphDatabase and Window turn the code into a graph mode by subtraction, so they must be given
// just the codes listed for them here.
ValueText DescribeValue(std::uint8_t typeCode, std::span<const std::uint8_t> data) {
  switch (typeCode) {
    case 0x00: case 0x01: case 0x08: case 0x09: return Numbers(typeCode, data);
    case 0x02: case 0x03: case 0x04: case 0x05: return Sequence(typeCode, data);
    case 0x06: case 0x07: return Matrix(typeCode, data);
    case 0x0A: return Equation(typeCode, data);
    case 0x0C: return String(data);
    case 0x0D: case 0x0E: case 0x0F: case 0x10: return GraphDatabase(typeCode, data);
    case 0x11: case 0x14: return Picture(typeCode, data);
    case 0x12: return Program(data);
    case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: return Window(typeCode, data);
    case 0x0B: case 0x13: case 0x16:
      return Problem(ValueTypeName(typeCode), "the layout of this type is not known (" + Count(data.size(), "byte") + ")");
    default: return Problem(ValueTypeName(typeCode), "no TI-85 variable has this type");
  }
}

// Here the data may run on past the value, unlike in DescribeValue, since a backup hands over all
// the memory from the variable's address. The result includes the leading count or length bytes: a
// string that starts 05 00 gives 7.
std::optional<std::size_t> ValueDataSize(std::uint8_t typeCode, std::span<const std::uint8_t> data) {
  std::optional<std::size_t> size;
  bool complex = IsComplexType(typeCode);
  std::size_t element = complex ? ComplexSize : RealSize;
  switch (typeCode) {
    case 0x00: case 0x01: case 0x08: case 0x09: size = element; break;
    case 0x02: case 0x03: if (data.size() >= 2) size = 2 + data[1] * element; break;
    case 0x04: case 0x05: if (data.size() >= 2) size = 2 + ReadLe16(data, 0) * element; break;
    case 0x06: case 0x07: if (data.size() >= 2) size = 2 + data[0] * data[1] * element; break;
    // These types all start with a 16-bit length that does not count itself, hence the 2.
    case 0x0A: case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12:
    case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B:
      if (data.size() >= 2) size = 2 + std::size_t(ReadLe16(data, 0));
      break;
    case 0x14: size = ScreenBytes; break;
    default: break;
  }
  // A size larger than what is there is given as none, so a result can be used to cut the value
  // out of the data.
  if (size && *size > data.size()) return std::nullopt;
  return size;
}

// Joins two parts of the backup: the table gives names, types and addresses, and the user memory
// gives the bytes at those addresses. A fault in the header or table sets problem and leaves the
// summary empty.
BackupText DescribeBackup(std::span<const std::uint8_t> header, std::span<const std::uint8_t> system,
                          std::span<const std::uint8_t> user, std::span<const std::uint8_t> table) {
  BackupText backup;
  // The address of the user memory is in bytes 7 and 8, so nine bytes are the least that can be
  // read.
  if (header.size() < 9) {
    backup.problem = "the backup header is too short";
    return backup;
  }
  std::uint16_t userAddress = ReadLe16(header, 7);
  // The table grows down from the end of memory; read backwards, each entry
  // is the type, the data's address (low byte first), the name's length and
  // the name.
  std::vector<std::uint8_t> reversed(table.rbegin(), table.rend());
  // The reader looks into the reversed copy, which has to live until the loop ends.
  DataReader reader(reversed);
  while (reader.left()) {
    std::optional<Span> fixed = reader.take(4);
    // The fourth byte is the name's length. Read backwards, 2C 10 90 01 41 is type 0Ch with a flag
    // bit set, address 9010h and a name of the one code 41h.
    std::optional<Span> name = fixed ? reader.take((*fixed)[3]) : std::nullopt;
    if (!name) {
      // Entries have no marker to pick up from, so reading stops at the first broken one. The
      // variables found before it are kept.
      backup.problem = "the variable table ends inside an entry, " + Count(backup.variables.size(), "variable") + " in";
      return backup;
    }
    BackupVariable variable;
    variable.name = Ti85EscapedText(*name);
    variable.nameCodes.assign(name->begin(), name->end());
    variable.typeCode = (*fixed)[0] & 0x1F;  // the upper bits are flags, such as "selected for graphing"
    std::size_t address = variable.address = ReadLe16(*fixed, 1);
    // Addresses are the calculator's and must be turned into offsets: with user memory at 9000h,
    // 9010h is offset 16. An address outside the user memory gets no size, but the variable is
    // still listed.
    if (address >= userAddress && address - userAddress < user.size()) {
      variable.size = ValueDataSize(variable.typeCode, user.subspan(address - userAddress));
    }
    backup.variables.push_back(std::move(variable));
  }
  backup.summary = "system area " + Count(system.size(), "byte") + ", user memory " + Count(user.size(), "byte") +
                   " at " + Hex(userAddress, 4) + ", variable table " + Count(table.size(), "byte") + ", " +
                   Count(backup.variables.size(), "variable");
  // The sum is made wider than 16 bits so that it can pass the end of memory: F000h and 2000h
  // bytes end at 11000h, 4096 bytes too far. It is a warning and not a problem, so the variables
  // and summary stay.
  if (std::size_t end = std::size_t(userAddress) + user.size(); end > AddressSpace) {
    backup.warning = "the user memory runs " + Count(end - AddressSpace, "byte") +
                     " past FFFFh, the end of the TI-85's memory, so the addresses of what lies beyond have wrapped";
  }
  return backup;
}

// Both forms are 128 pixels wide, 16 bytes a row. A screen image is 64 bare rows, a picture 63
// rows behind a length word.
std::optional<PictureBits> PictureOf(std::uint8_t typeCode, std::span<const std::uint8_t> data, std::string* why) {
  // Unlike Counted, this accepts a null why, for callers that only need to know whether there is a
  // picture.
  auto refuse = [why](std::string reason) -> std::optional<PictureBits> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (typeCode == 0x14) {
    if (data.size() != ScreenBytes) return refuse("a screen image takes 1024 bytes, this one " + std::to_string(data.size()));
    return PictureBits{128, 64, data};
  }
  if (typeCode != 0x11) return refuse("a " + ValueTypeName(typeCode) + " is not a picture");
  // The size is compared first, so the length word is read only when it is there. The message
  // below makes its own test, since it is also built for data of less than two bytes.
  if (data.size() != 2 + PictureBytes || ReadLe16(data, 0) != PictureBytes) {
    return refuse("a picture is a length of 1008 and 1008 bytes; this one has " + std::to_string(data.size()) +
                  " bytes" + (data.size() >= 2 ? " and says " + std::to_string(ReadLe16(data, 0)) : std::string()));
  }
  return PictureBits{128, 63, data.subspan(2)};
}
