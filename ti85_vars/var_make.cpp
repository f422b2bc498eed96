/*
 * Turns typed text into a TI-85 type code and data bytes, and wraps such data as a file with one
 * variable. MakeValue runs a one-use ValueParser, whose first character picks the reading: a
 * quote, a brace, a bracket or otherwise a number. Numbers are gathered before any bytes are
 * written, because a single complex element changes the type and the element size of the whole
 * list, vector or matrix. SequenceValue and MatrixValue check the limits and write the bytes. A
 * fault comes back as a MadeValue with a problem text, which the parser gives a column.
 * SingleVariableFile checks the name and builds the header that EncodeVarFile stores.
 */
#include "ti85_vars/var_make.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/byte_fields.h"
#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/var_types.h"

namespace {

// For these types the complex form is the real code plus 1, which SequenceValue and MatrixValue
// use by adding the complex flag: a real list is 04h, a complex one 05h.
constexpr std::uint8_t RealType = 0x00, ComplexType = 0x01, VectorType = 0x02, ListType = 0x04, MatrixType = 0x06;
constexpr std::uint8_t ConstantType = 0x08, StringType = 0x0C;
constexpr std::size_t MaxData = 0xFFFF;  // a data section's length is a 16-bit word
// Vectors and matrices store each dimension in one byte, so a larger count would be cut off by the
// casts that write it.
constexpr std::size_t MaxDimension = 255;
// Both halves of a complex number carry this flag, as the calculator writes them.
constexpr std::uint8_t ComplexHalf = 0x01;

// The same signs are accepted before a number and after an exponent mark. Several of these marks
// take more than one byte, so they are matched as prefixes, not as single characters.
constexpr std::string_view Signs[] = {"-", "\u207B", "\u2212", "+"};
constexpr std::string_view ExponentMarks[] = {"E", "e", "\u1D07"};
constexpr std::string_view AngleMarks[] = {"\u2220", "/_"};

std::string Elements(std::size_t count) { return std::to_string(count) + (count == 1 ? " element" : " elements"); }

// A column of 0 means that no place is known yet. The functions that build data from numbers
// return it that way, and the parser then fills in the column of the opening bracket.
MadeValue Refused(std::string problem, int column = 0) {
  MadeValue value;
  value.problem = std::move(problem);
  value.column = column;
  return value;
}

// The number is taken by value, so the extra flag goes into the written bytes and not into the
// caller's number.
void AppendReal(Bytes& data, Ti85Real real, std::uint8_t extraFlags) {
  real.flags |= extraFlags;
  std::array<std::uint8_t, RealSize> bytes = EncodeReal(real);
  data.insert(data.end(), bytes.begin(), bytes.end());
}

// The flag belongs to the whole container, not to this number: in {1,(2,3)} the 1 is written as a
// pair whose second half is a default Ti85Real. With the flag off an imaginary part would be
// dropped, so callers settle it over all the elements first.
void AppendNumber(Bytes& data, const Ti85Number& number, bool complex) {
  if (!complex) return AppendReal(data, number.re, 0);
  AppendReal(data, number.re, ComplexHalf);
  AppendReal(data, number.complex ? number.im : Ti85Real{}, ComplexHalf);
}

// No numbers count as real, so {} becomes a real list with a count of 0.
bool AnyComplex(std::span<const Ti85Number> numbers) {
  for (const Ti85Number& number : numbers) {
    if (number.complex) return true;
  }
  return false;
}

// A real as a long double, for the polar form's trigonometry.
long double Approximate(const Ti85Real& real) {
  long double mantissa = 0;
  // Works from the last digit to the first, which leaves the first digit in front of the decimal
  // point: digits 1, 5, 0... with exponent 2 give 1.5, then 150.
  for (int i = RealDigits - 1; i >= 0; --i) mantissa = mantissa / 10 + real.digits[std::size_t(i)];
  long double value = mantissa * std::pow(10.0L, real.exponent);
  return real.negative() ? -value : value;
}

// One digit before the point and 13 after it make 14 significant digits, as in
// 1.5000000000000e+02. Going through text leaves the packing and the range check to ParseReal, so
// the result is none when that refuses the number.
std::optional<Ti85Real> Rounded(long double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.13Le", value);
  return ParseReal(text);
}

// A recursive reading of one value, stopping at the first fault.
class ValueParser {
 public:
  explicit ValueParser(std::string_view text) : text_(text) {}

  // A reading that succeeds may still leave text behind, as in "1 2" or "{1}x", so the end of the
  // text is checked once here for all the forms. Blanks around the value are allowed.
  MadeValue parse() {
    skipBlanks();
    if (done()) return refuse(pos_, "the value is empty");
    MadeValue value;
    if (at("\"")) {
      value = string();
    } else if (at("{")) {
      value = list();
    } else if (at("[")) {
      value = bracketed();
    } else {
      Ti85Number number;
      if (!element(number)) return failure_;
      value.typeCode = number.complex ? ComplexType : RealType;
      AppendNumber(value.data, number, number.complex);
    }
    if (!value.ok()) return value;
    skipBlanks();
    if (!done()) return refuse(pos_, quoted(pos_) + " follows the end of the value");
    return value;
  }

 private:
  bool done() const { return pos_ >= text_.size(); }
  // Relies on pos_ staying at or below the text's size, since substr throws beyond it. At the end
  // the rest is empty and no prefix matches, so callers need no check of their own.
  bool at(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }
  bool consume(std::string_view prefix) {
    if (!at(prefix)) return false;
    pos_ += prefix.size();
    return true;
  }
  template <std::size_t N>
  bool consumeAny(const std::string_view (&prefixes)[N]) {
    for (std::string_view prefix : prefixes) {
      if (consume(prefix)) return true;
    }
    return false;
  }
  // The cast matters because isdigit is undefined for negative values, which the bytes of UTF-8
  // characters can be where char is signed.
  bool digitAt() const { return !done() && std::isdigit(static_cast<unsigned char>(text_[pos_])); }

  // Skips spaces, tabs and line ends; whether there were any.
  bool skipBlanks() {
    std::size_t start = pos_;
    while (!done() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) ++pos_;
    return pos_ > start;
  }

  // Offsets are in bytes but columns in characters, so UTF-8 continuation bytes are not counted.
  // After a three-byte minus sign, offset 3 is column 2. An offset at the end of the text gives
  // the column just past the last character.
  int column(std::size_t offset) const {
    int characters = 1;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) characters += (text_[i] & 0xC0) != 0x80;
    return characters;
  }

  // The character at offset in double quotes, for messages.
  std::string quoted(std::size_t offset) const {
    // The offset must lie inside the text, so callers rule out the end first. The continuation
    // bytes are taken along so that a message does not hold half a character.
    std::size_t end = offset + 1;
    while (end < text_.size() && (text_[end] & 0xC0) == 0x80) ++end;
    return "\"" + std::string(text_.substr(offset, end - offset)) + "\"";
  }

  // Keeps the refusal in failure_ as well as returning it. Functions that return bool report
  // through fail, and the caller that gets false hands failure_ on unchanged, with the place of
  // the original fault.
  MadeValue refuse(std::size_t offset, std::string problem, bool range = false) {
    failure_ = Refused(std::move(problem), column(offset));
    failure_.outOfRange = range;
    return failure_;
  }
  bool fail(std::size_t offset, std::string problem, bool range = false) {
    refuse(offset, std::move(problem), range);
    return false;
  }

  // The scan finds where the number ends and which part is missing; ParseReal does the conversion.
  // On failure pos_ is not moved back, as the parse ends there.
  bool real(Ti85Real& out) {
    std::size_t start = pos_;
    bool signed_ = consumeAny(Signs);
    bool digits = false, point = false;
    // Takes one decimal point at most: in "1.2.3" the token is "1.2" and the caller meets ".3" as
    // unexpected text. Both "5." and ".5" pass, while "." alone fails for want of a digit.
    while (digitAt() || (!point && at("."))) {
      point = point || text_[pos_] == '.';
      digits = digits || text_[pos_] != '.';
      ++pos_;
    }
    if (!digits) {
      // The test for the end must come first, since text_[pos_] is read later in the same
      // expression. A separator or closing mark here means that a number was left out; anything
      // else is quoted as the wrong character.
      bool missing = done() || at(",") || at(")") || at("}") || at("]") || text_[pos_] == ' ' || at("\u2220");
      if (missing) return fail(pos_, signed_ ? "a number is missing after the sign" : "a number is missing");
      return fail(pos_, "a number is expected, not " + quoted(pos_));
    }
    if (consumeAny(ExponentMarks)) {
      consumeAny(Signs);
      if (!digitAt()) return fail(pos_, "the exponent has no digits");
      while (digitAt()) ++pos_;
    }
    std::string token(text_.substr(start, pos_ - start));
    // A leading plus is dropped before ParseReal sees the token; one in the exponent, as in 1E+5,
    // is passed on.
    std::optional<Ti85Real> parsed = ParseReal(token.starts_with('+') ? token.substr(1) : token);
    if (!parsed) {
      // Missing digits were refused above, so a token that fails here is reported as a range fault
      // and sets outOfRange.
      return fail(start, token + " is beyond what the calculator holds (exponents -999 to 999)", true);
    }
    out = *parsed;
    return true;
  }

  // Reads a plain real, or a pair in parentheses. A pair stays complex even when its second part
  // is 0, so (1,0) makes its whole list complex.
  bool element(Ti85Number& out) {
    out = {};
    if (!at("(")) return real(out.re);
    ++pos_;
    skipBlanks();
    if (!real(out.re)) return false;
    skipBlanks();
    bool polar = false;
    if (consumeAny(AngleMarks)) {
      polar = true;
    } else if (!consume(",")) {
      if (done()) return fail(pos_, "the complex number is not closed with )");
      return fail(pos_, "a comma or \u2220 is expected between the parts, not " + quoted(pos_));
    }
    skipBlanks();
    std::size_t second = pos_;
    if (!real(out.im)) return false;
    skipBlanks();
    if (!consume(")")) {
      if (done()) return fail(pos_, "the complex number is not closed with )");
      return fail(pos_, ") is expected, not " + quoted(pos_));
    }
    out.complex = true;
    if (polar) {
      // The angle is in radians: (2∠1.5) becomes about (0.14147,1.99499). Both parts are worked
      // out before either is stored, because each needs the radius and the angle.
      long double r = Approximate(out.re), angle = Approximate(out.im);
      std::optional<Ti85Real> re = Rounded(r * std::cos(angle)), im = Rounded(r * std::sin(angle));
      if (!re || !im) return fail(second, "the polar form's value is beyond what the calculator holds", true);
      out.re = *re;
      out.im = *im;
    }
    return true;
  }

  // Numbers up to the closing text, separated by commas or blanks.
  bool elements(std::string_view close, const std::string& what, std::vector<Ti85Number>& out) {
    skipBlanks();
    if (consume(close)) return true;
    while (true) {
      Ti85Number number;
      if (!element(number)) return false;
      out.push_back(number);
      bool blank = skipBlanks();
      if (consume(close)) return true;
      if (consume(",")) {
        skipBlanks();
        if (at(close) || at(",") || done()) return fail(pos_, "a number is missing");
        continue;
      }
      if (done()) return fail(pos_, what + " is not closed with " + std::string(close));
      if (!blank) return fail(pos_, "a comma, a blank or " + std::string(close) + " is expected, not " + quoted(pos_));
    }
  }

  MadeValue list() {
    // The place of the opening mark is kept because a fault of size concerns the whole list and
    // SequenceValue knows no text positions.
    std::size_t open = pos_++;
    std::vector<Ti85Number> numbers;
    if (!elements("}", "the list", numbers)) return failure_;
    MadeValue value = SequenceValue(numbers, false);
    if (!value.ok()) value.column = column(open);
    return value;
  }

  // A second [ after optional blanks makes it a matrix, otherwise it is a vector. So "[]" is read
  // as a vector without elements, which SequenceValue refuses.
  MadeValue bracketed() {
    std::size_t open = pos_++;
    skipBlanks();
    if (!at("[")) {
      std::vector<Ti85Number> numbers;
      if (!elements("]", "the vector", numbers)) return failure_;
      MadeValue value = SequenceValue(numbers, true);
      if (!value.ok()) value.column = column(open);
      return value;
    }
    std::vector<std::vector<Ti85Number>> rows;
    std::vector<std::size_t> starts;
    while (true) {
      starts.push_back(pos_);
      if (!consume("[")) return refuse(pos_, "[ is expected at the start of a row, not " + quoted(pos_));
      rows.emplace_back();
      if (!elements("]", "the row", rows.back())) return failure_;
      skipBlanks();
      if (consume("]")) break;
      // The comma between rows is optional: [[1,2][3,4]] and [[1,2],[3,4]] read the same. After a
      // comma another row must follow, since the loop goes back to expecting its [.
      consume(",");
      skipBlanks();
      if (done()) return refuse(pos_, "the matrix is not closed with ]");
    }
    // MatrixValue makes the same check, but here the fault can be placed at the start of the row
    // that differs.
    for (std::size_t row = 1; row < rows.size(); ++row) {
      if (rows[row].size() != rows[0].size()) {
        return refuse(starts[row], "row " + std::to_string(row + 1) + " has " + Elements(rows[row].size()) +
                                       ", row 1 has " + Elements(rows[0].size()));
      }
    }
    MadeValue value = MatrixValue(rows);
    if (!value.ok()) value.column = column(open);
    return value;
  }

  // Everything up to the last double quote, in the calculator's characters.
  MadeValue string() {
    // The last quote in the text closes the string, so quotes inside it are kept: "A"B" holds A"B.
    // When the search finds the opening quote again, there is no closing one.
    std::size_t open = pos_++;
    std::size_t close = text_.rfind('"');
    if (close == open) return refuse(text_.size(), "the string is not closed with \"");
    std::string_view inside = text_.substr(open + 1, close - open - 1);
    std::size_t bad = 0;
    std::optional<std::vector<std::uint8_t>> codes = Ti85Codes(inside, &bad);
    if (!codes) return refuse(open + 1 + bad, quoted(open + 1 + bad) + " is not in the TI-85's character set");
    // Two of the section's bytes go to the length word, which leaves 65,533 for characters and
    // keeps the 16-bit cast below from losing bits.
    if (codes->size() > MaxData - 2) return refuse(open, "the string is longer than a TI-85 variable can be");
    pos_ = close + 1;
    MadeValue value;
    value.typeCode = StringType;
    AppendLe16(value.data, std::uint16_t(codes->size()));
    value.data.insert(value.data.end(), codes->begin(), codes->end());
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  MadeValue failure_;
};

}  // namespace

std::string MadeValue::message() const {
  return column > 0 ? "column " + std::to_string(column) + ": " + problem : problem;
}

MadeValue MakeValue(std::string_view text) { return ValueParser(text).parse(); }

// The type and element size are settled first, then the limits, then the bytes, so a refusal
// carries no partial data. An empty list is allowed, an empty vector is not.
MadeValue SequenceValue(std::span<const Ti85Number> numbers, bool vector) {
  bool complex = AnyComplex(numbers);
  std::size_t size = complex ? 2 * RealSize : RealSize;
  if (vector && (numbers.empty() || numbers.size() > MaxDimension)) {
    return Refused("a vector holds 1 to 255 elements, this one " + std::to_string(numbers.size()));
  }
  if (2 + numbers.size() * size > MaxData) {
    return Refused("a list of " + Elements(numbers.size()) + " is larger than a TI-85 variable can be");
  }
  MadeValue value;
  value.typeCode = std::uint8_t((vector ? VectorType : ListType) + complex);
  // A vector of 3 starts 01 03. A list has a 16-bit count instead, low byte first, so a list of
  // 300 starts 2C 01.
  if (vector) {
    value.data = {1, std::uint8_t(numbers.size())};
  } else {
    AppendLe16(value.data, std::uint16_t(numbers.size()));
  }
  for (const Ti85Number& number : numbers) AppendNumber(value.data, number, complex);
  return value;
}

// The width of the first row is the one the others must match. All rows are looked at for complex
// numbers before any is written, since one in the last row changes how the first is stored.
MadeValue MatrixValue(const std::vector<std::vector<Ti85Number>>& rows) {
  if (rows.empty() || rows.size() > MaxDimension) {
    return Refused("a matrix holds 1 to 255 rows, this one " + std::to_string(rows.size()));
  }
  std::size_t columns = rows[0].size();
  if (columns == 0 || columns > MaxDimension) {
    return Refused("a matrix holds 1 to 255 columns, this one " + std::to_string(columns));
  }
  bool complex = false;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row].size() != columns) {
      return Refused("row " + std::to_string(row + 1) + " has " + Elements(rows[row].size()) + ", row 1 has " +
                     Elements(columns));
    }
    complex = complex || AnyComplex(rows[row]);
  }
  std::size_t size = complex ? 2 * RealSize : RealSize;
  if (2 + rows.size() * columns * size > MaxData) {
    return Refused("a " + std::to_string(rows.size()) + "x" + std::to_string(columns) +
                   " matrix is larger than a TI-85 variable can be");
  }
  MadeValue value;
  value.typeCode = std::uint8_t(MatrixType + complex);
  // Columns come before rows: 2 rows of 3 numbers start 03 02.
  value.data = {std::uint8_t(columns), std::uint8_t(rows.size())};
  for (const std::vector<Ti85Number>& row : rows) {
    for (const Ti85Number& number : row) AppendNumber(value.data, number, complex);
  }
  return value;
}

// The check for no codes must come before codes[0] is read. The limit of 8 counts calculator
// codes, not UTF-8 bytes, so a Greek letter uses one place.
bool IsTi85NameCodes(std::span<const std::uint8_t> codes) {
  if (codes.empty() || codes.size() > 8 || !Ti85NameLetter(codes[0])) return false;
  for (std::uint8_t c : codes) {
    if (!Ti85NameLetter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

bool IsTi85VariableName(std::string_view name) {
  std::optional<std::vector<std::uint8_t>> codes = Ti85Codes(name);
  return codes && IsTi85NameCodes(*codes);
}

std::optional<std::uint8_t> TypeForLetter(std::uint8_t madeType, char letter) {
  letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  // VarTypeMaskLetter gives 0 for a type without a letter, so a letter of 0 is kept from matching
  // it.
  if (letter != 0 && VarTypeMaskLetter(madeType) == letter) return madeType;
  // Constants are 8 above the plain numbers: real 00h becomes 08h and complex 01h becomes 09h.
  // Other types, such as a list, give none for k.
  if (letter == 'k' && (madeType == RealType || madeType == ComplexType)) return std::uint8_t(ConstantType + madeType);
  return std::nullopt;
}

// The why pointer may be null for the checks made here. EncodeVarFile can still refuse what passes
// them, for instance data that fits alone but not together with its header in one section.
std::optional<Bytes> SingleVariableFile(std::string_view name, std::uint8_t typeCode, std::span<const std::uint8_t> data,
                                        std::string* why) {
  if (!IsTi85VariableName(name)) {
    if (why) *why = "\"" + std::string(name) + "\" can't be a TI-85 name (1 to 8 letters and digits, a letter first)";
    return std::nullopt;
  }
  if (data.size() > MaxData) {
    if (why) *why = "the data is larger than a TI-85 variable can be";
    return std::nullopt;
  }
  std::vector<std::uint8_t> codes = *Ti85Codes(name);
  Bytes header;
  // The header follows the order HeaderTypeCode and HeaderName read: data size, type code, name
  // length, name. The size check above keeps this cast exact.
  AppendLe16(header, std::uint16_t(data.size()));
  header.push_back(typeCode);
  header.push_back(std::uint8_t(codes.size()));
  header.insert(header.end(), codes.begin(), codes.end());
  VarFile file;
  file.entries.push_back({header, {Bytes(data.begin(), data.end())}});
  return EncodeVarFile(file, why);
}
