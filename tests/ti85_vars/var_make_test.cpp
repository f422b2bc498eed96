// Values written as text made into the calculator's bytes: each form, each
// refusal with its column, the rounding to 14 digits, and the text the
// reader shows made back into the same bytes.
#include "ti85_vars/var_make.h"

#include <gtest/gtest.h>

#include "tests/ti85_vars/real_fixtures.h"
#include "ti85_vars/var_values.h"

namespace {

using namespace fixtures;

// Bytes of a one-digit number. The digit goes into the high half of the first digit byte and FC00h
// stands for the power 0, so -3 gives sign 80h and digit byte 30h. n must stay within -9 to 9: 10
// would put Ah where a decimal digit belongs. The flag 01h marks a part of a complex number.
Data Small(int n, std::uint8_t flags = 0) {
  return Real(std::uint8_t(flags | (n < 0 ? 0x80 : 0)), 0xFC00, {std::uint8_t((n < 0 ? -n : n) << 4)});
}
// Zero has the power 0 and no sign; "-0" is expected to give these same bytes.
const Data Zero = Real(0x00, 0xFC00, {});
const Data ComplexZero = Real(0x01, 0xFC00, {});

// The text alone decides the type code: brackets, braces, parentheses and quotes choose the form,
// and one complex element makes the whole list, vector or matrix complex.
TEST(MakeValue, EachFormGivesTheCalculatorsBytes) {
  struct Case {
    const char* text;
    std::uint8_t type;
    Data data;
  };
  // For -1.5E-7 the exponent word is FC00h - 7 = FBF9h, the digits are 15 and the sign is 80h. A
  // list starts with a 16-bit count, a vector with 1 and its count. In {(1,2),3} the plain 3 gets
  // a zero imaginary part, since all elements of a list share one layout. String lengths count
  // calculator codes, not UTF-8 bytes, so θ→x has length 3. Quotes inside a string are kept; the
  // last one closes it.
  const Case cases[] = {
      {"-1.5E-7", 0x00, Real(0x80, 0xFBF9, {0x15})},
      {"⁻1.5ᴇ⁻7", 0x00, Real(0x80, 0xFBF9, {0x15})},
      {"3.14159265359", 0x00, Real(0x00, 0xFC00, {0x31, 0x41, 0x59, 0x26, 0x53, 0x59})},
      {"  .5 ", 0x00, Real(0x00, 0xFBFF, {0x50})},
      {"-0", 0x00, Zero},
      {"(1,-2)", 0x01, Join({Small(1, 0x01), Small(-2, 0x01)})},
      {"( 1 , ⁻2 )", 0x01, Join({Small(1, 0x01), Small(-2, 0x01)})},
      {"(2∠0)", 0x01, Join({Small(2, 0x01), ComplexZero})},
      {"(2/_0)", 0x01, Join({Small(2, 0x01), ComplexZero})},
      // 2∠1.5: 2cos 1.5 and 2sin 1.5, to 14 digits.
      {"(2∠1.5)", 0x01,
       Join({Real(0x01, 0xFBFF, {0x14, 0x14, 0x74, 0x40, 0x33, 0x35, 0x41}),
             Real(0x01, 0xFC00, {0x19, 0x94, 0x98, 0x99, 0x73, 0x20, 0x81})})},
      {"{1,2.5,-3}", 0x04, Join({{3, 0}, Small(1), Real(0x00, 0xFC00, {0x25}), Small(-3)})},
      {"{1 2.5 ⁻3}", 0x04, Join({{3, 0}, Small(1), Real(0x00, 0xFC00, {0x25}), Small(-3)})},
      {"{}", 0x04, {0, 0}},
      {"{(1,2),3}", 0x05, Join({{2, 0}, Small(1, 0x01), Small(2, 0x01), Small(3, 0x01), ComplexZero})},
      {"[1,2,3]", 0x02, Join({{1, 3}, Small(1), Small(2), Small(3)})},
      {"[(0,1)]", 0x03, Join({{1, 1}, ComplexZero, Small(1, 0x01)})},
      // Columns first, then the elements row by row.
      {"[[1,2,3][4,5,6]]", 0x06, Join({{3, 2}, Small(1), Small(2), Small(3), Small(4), Small(5), Small(6)})},
      {"[[1 2]\n [3 4]]", 0x06, Join({{2, 2}, Small(1), Small(2), Small(3), Small(4)})},
      {"[[1,2],[3,4]]", 0x06, Join({{2, 2}, Small(1), Small(2), Small(3), Small(4)})},
      {"[[1][(0,1)]]", 0x07, Join({{1, 2}, Small(1, 0x01), ComplexZero, ComplexZero, Small(1, 0x01)})},
      {"\"HELLO\"", 0x0C, {5, 0, 'H', 'E', 'L', 'L', 'O'}},
      {"\"θ→x\"", 0x0C, {3, 0, 0xC1, 0x1C, 'x'}},
      {"\"\"", 0x0C, {0, 0}},
      {"\"say \"hi\"\"", 0x0C, {8, 0, 's', 'a', 'y', ' ', '"', 'h', 'i', '"'}},
  };
  for (const Case& c : cases) {
    MadeValue value = MakeValue(c.text);
    // Fatal for the whole test, with the refusal's own message.
    ASSERT_TRUE(value.ok()) << c.text << ": " << value.message();
    EXPECT_EQ(value.typeCode, c.type) << c.text;
    EXPECT_EQ(value.data, c.data) << c.text;
  }
}

TEST(MakeValue, RoundsToFourteenDigitsAndRefusesWhatTheCalculatorCantHold) {
  struct Case {
    const char* text;
    Data data;  // empty: refused as out of range
  };
  // The 15th digit decides: ...3449 ends in 34, ...3450 in 35. 99999999999999.5 carries through
  // all 14 digits to 1E14, so the word is FC00h + 14 = FC0Eh. The range is checked after rounding,
  // which is why 9.99999999999995E999 is refused although its written exponent is 999. Too small a
  // number is refused as well, not turned into zero.
  const Case cases[] = {
      {"3.14159265358979", Real(0x00, 0xFC00, {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x98})},
      {"1.234567890123449", Real(0x00, 0xFC00, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34})},
      {"1.234567890123450", Real(0x00, 0xFC00, {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x35})},
      {"99999999999999.5", Real(0x00, 0xFC0E, {0x10})},  // the carry moves the exponent
      {"9.99999999999994E999", Real(0x00, 0xFFE7, {0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99})},
      {"1E-999", Real(0x00, 0xF819, {0x10})},
      {"9.99999999999995E999", {}},  // rounds up to 1E1000
      {"1E1000", {}},
      {"-1E-1000", {}},
  };
  for (const Case& c : cases) {
    MadeValue value = MakeValue(c.text);
    if (c.data.empty()) {
      EXPECT_FALSE(value.ok()) << c.text;
      EXPECT_TRUE(value.outOfRange) << c.text;
      // The column is where the number starts, sign included, and not where its exponent is.
      EXPECT_EQ(value.column, 1) << c.text;
    } else {
      EXPECT_EQ(value.data, c.data) << c.text << ": " << value.message();
    }
  }
  // Inside a list the column still counts from the start of the whole text: brace, 1 and comma
  // take columns 1 to 3.
  EXPECT_EQ(MakeValue("{1,1E1000}").message(),
            "column 4: 1E1000 is beyond what the calculator holds (exponents -999 to 999)");
}

TEST(MakeValue, MalformedValuesAreRefusedWithTheColumnOfTheFault) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns start at 1. A missing closing mark is reported one past the end, so the 4 characters
  // of {1,2 give column 5. A wrong element count is reported at column 1, where the value starts,
  // but a row of the wrong length at its own bracket. In the last row ⁻ takes three bytes; counted
  // in bytes, the fault would be at 7 and not 5.
  const Case cases[] = {
      {"{1,,2", "column 4: a number is missing"},
      {"{,1}", "column 2: a number is missing"},
      {"{1,}", "column 4: a number is missing"},
      {"{1,2", "column 5: the list is not closed with }"},
      {"{1q}", "column 3: a comma, a blank or } is expected, not \"q\""},
      {"{1,x}", "column 4: a number is expected, not \"x\""},
      {"", "column 1: the value is empty"},
      {"1.2.3", "column 4: \".\" follows the end of the value"},
      {"1E", "column 3: the exponent has no digits"},
      {"-", "column 2: a number is missing after the sign"},
      {"(1,2", "column 5: the complex number is not closed with )"},
      {"(1;2)", "column 3: a comma or ∠ is expected between the parts, not \";\""},
      {"(1,2,3)", "column 5: ) is expected, not \",\""},
      {"[]", "column 1: a vector holds 1 to 255 elements, this one 0"},
      {"[[1,2][3]]", "column 7: row 2 has 1 element, row 1 has 2 elements"},
      {"[[1,2]", "column 7: the matrix is not closed with ]"},
      {"[[1,2]x]", "column 7: [ is expected at the start of a row, not \"x\""},
      {"[[]]", "column 1: a matrix holds 1 to 255 columns, this one 0"},
      {"\"abc", "column 5: the string is not closed with \""},
      {"\"a€\"", "column 3: \"€\" is not in the TI-85's character set"},
      // Columns count characters, not bytes.
      {"{⁻1,,2}", "column 5: a number is missing"},
  };
  for (const Case& c : cases) {
    MadeValue value = MakeValue(c.text);
    EXPECT_FALSE(value.ok()) << c.text;
    // A refusal leaves no partial bytes behind, even when earlier elements were good.
    EXPECT_TRUE(value.data.empty()) << c.text;
    EXPECT_EQ(value.message(), c.message) << c.text;
  }
  std::string long_vector = "[";
  // The blank after the last 1 doesn't start another element, so the count is 256. A vector stores
  // its count in one byte, which ends at 255.
  for (int i = 0; i < 256; ++i) long_vector += "1 ";
  EXPECT_EQ(MakeValue(long_vector + "]").message(), "column 1: a vector holds 1 to 255 elements, this one 256");
}

// What the reader shows of a value is text that makes the same value again
// (for numbers of up to the 12 digits it shows).
TEST(MakeValue, WhatIsShownMakesTheSameBytes) {
  // These are written the way the reader shows them: raised minus, small ᴇ, blanks between list
  // elements and a new line for each matrix row. A text in another accepted form, such as {1,2},
  // would make the same bytes but fail the comparison with the shown text.
  const char* const texts[] = {
      "⁻1.5ᴇ⁻7", "123456.789012", "(1,⁻2.5)", "{1 2.5 ⁻3}", "{(1,2) (3,0)}", "[1 2 3]", "[(1,1) (0,⁻1)]",
      "[[1 2 3]\n [4 5 6]]", "[[(1,2)]\n [(3,4)]]", "\"HELLO, TI-85\"", "\"θ≤π\"",
  };
  for (const char* text : texts) {
    MadeValue value = MakeValue(text);
    ASSERT_TRUE(value.ok()) << text << ": " << value.message();
    ValueText shown = DescribeValue(value.typeCode, value.data);
    ASSERT_TRUE(shown.problem.empty()) << text << ": " << shown.problem;
    std::string joined;
    // The newline goes between lines only, so a value of one line comes back unchanged.
    for (const std::string& line : shown.lines) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(joined, text);
    MadeValue again = MakeValue(joined);
    EXPECT_EQ(again.typeCode, value.typeCode) << text;
    EXPECT_EQ(again.data, value.data) << text;
  }
}

// A string of every code, 00h first but not an assembly program's header,
// is shown as text that makes the same bytes.
TEST(MakeValue, AStringOfEveryCodeComesBackByteForByte) {
  // The first two bytes are placeholders for the length. The 'A' keeps code 00h from being the
  // first character of the string.
  Data data = {0, 1, 'A'};
  for (int code = 0; code < 256; ++code) data.push_back(std::uint8_t(code));
  // 259 bytes less the 2 of the length are 257 = 0101h, so both length bytes become 1.
  data[0] = std::uint8_t(data.size() - 2);
  data[1] = std::uint8_t((data.size() - 2) >> 8);
  ValueText shown = DescribeValue(0x0C, data);
  ASSERT_EQ(shown.lines.size(), 1u) << shown.problem;
  // Codes with a character are shown as that character, the others as \x and two hex digits. The
  // second MakeValue has to read those escapes back as single codes.
  EXPECT_TRUE(shown.lines[0].starts_with("\"A\\x00\\x01\\x02\\x03\\x04▶⬆⬇∫×\\x0A")) << shown.lines[0];
  MadeValue again = MakeValue(shown.lines[0]);
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(again.typeCode, 0x0C);
  EXPECT_EQ(again.data, data);
}

TEST(MakeValue, NamesAndTheTypeAFileExtensionAllows) {
  // Eight characters is the longest name. θ counts as one letter and may come first, although it
  // is two bytes in UTF-8.
  for (const char* good : {"A", "L1", "PROGRAM8", "θ", "xStat"}) EXPECT_TRUE(IsTi85VariableName(good)) << good;
  for (const char* bad : {"", "1A", "NINECHARS", "A B", "#", "a€"}) EXPECT_FALSE(IsTi85VariableName(bad)) << bad;

  // The letter's case is ignored, and a complex list keeps its own code under the same letter as a
  // real one.
  EXPECT_EQ(TypeForLetter(0x04, 'l'), 0x04);
  EXPECT_EQ(TypeForLetter(0x05, 'L'), 0x05);
  EXPECT_EQ(TypeForLetter(0x00, 'k'), 0x08);  // a number in a constant's file is a constant
  EXPECT_EQ(TypeForLetter(0x01, 'k'), 0x09);
  EXPECT_EQ(TypeForLetter(0x04, 'm'), std::nullopt);
  EXPECT_EQ(TypeForLetter(0x0C, 'k'), std::nullopt);
  // Letter 0 stands for no letter, which is also what VarTypeMaskLetter gives for a code without
  // one; no type fits it.
  EXPECT_EQ(TypeForLetter(0x00, 0), std::nullopt);

  std::string why;
  // A list with the count 1 and one 10-byte real, the number 1: 12 bytes in all.
  std::optional<Bytes> file = SingleVariableFile("L1", 0x04, Data{1, 0, 0, 0, 0xFC, 0x10, 0, 0, 0, 0, 0, 0}, &why);
  ASSERT_TRUE(file) << why;
  VarFileCheck check = ReadVarFile(*file);
  ASSERT_TRUE(check.ok());
  EXPECT_EQ(HeaderName(check.file.entries[0].header), "L1");
  // The name is checked before a file is made, and the refusal puts its reason in why.
  EXPECT_FALSE(SingleVariableFile("1A", 0x00, Zero, &why));
  EXPECT_EQ(why, "\"1A\" can't be a TI-85 name (1 to 8 letters and digits, a letter first)");
}

}  // namespace
