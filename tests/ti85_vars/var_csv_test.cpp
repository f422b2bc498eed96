// Spreadsheet cells to lists, vectors and matrices and back.
#include "ti85_vars/var_csv.h"

#include <gtest/gtest.h>

#include "ti85_vars/var_values.h"

namespace {

// The value as the reader shows it, lines joined.
std::string Shown(const MadeValue& value) {
  // Decoding the type code and the bytes checks both in one string. The lines of a matrix are
  // joined by one space and the later ones start with a space of their own, hence the two spaces
  // in "[[1 2]  [3 4]]".
  ValueText text = DescribeValue(value.typeCode, value.data);
  std::string joined = text.kind + ":";
  for (const std::string& line : text.lines) joined += " " + line;
  return joined;
}

// With CsvShape::Any a single row or column becomes a list and a larger block a matrix; a vector
// has to be asked for.
TEST(CsvIn, ColumnsRowsAndBlocks) {
  struct Case {
    const char* csv;
    CsvShape shape;
    const char* shown;
  };
  // A semicolon between cells turns the comma into a decimal point, so "1,5;-2" is the two cells
  // 1.5 and -2. Headings pair columns into complex numbers only when "re" and "im" stand as words
  // of their own after the same name: "x re;x im" pairs, "1 re,2 im" and "Score,Claim" don't. One
  // complex cell makes the whole value complex, so a plain 3 becomes (3,0).
  const Case cases[] = {
      {"1\n2.5\n-3\n", CsvShape::Any, "real list, 3 elements: {1 2.5 ⁻3}"},
      {"1,2.5,-3", CsvShape::Any, "real list, 3 elements: {1 2.5 ⁻3}"},
      {"1\r\n2\r\n", CsvShape::Any, "real list, 2 elements: {1 2}"},
      {" 1 , +2 ,1.5E-7\n", CsvShape::Any, "real list, 3 elements: {1 2 1.5ᴇ⁻7}"},
      {"\"1\",\"2\"\n", CsvShape::Any, "real list, 2 elements: {1 2}"},
      {"1,2\n3,4\n5,6\n", CsvShape::Any, "real matrix, 3x2: [[1 2]  [3 4]  [5 6]]"},
      {"1\n2\n", CsvShape::Vector, "real vector, 2 elements: [1 2]"},
      {"1\n2\n", CsvShape::Matrix, "real matrix, 2x1: [[1]  [2]]"},
      {"7", CsvShape::Matrix, "real matrix, 1x1: [[7]]"},
      {"\"(1,2)\"\n3\n", CsvShape::Any, "complex list, 2 elements: {(1,2) (3,0)}"},
      {"re,im\n1,2\n3,-4\n", CsvShape::Any, "complex list, 2 elements: {(1,2) (3,⁻4)}"},
      {"1 re,1 im,2 re,2 im\n1,2,3,4\n", CsvShape::Matrix, "complex matrix, 1x2: [[(1,2) (3,4)]]"},
      {"\xEF\xBB\xBF" "1\n2\n", CsvShape::Any, "real list, 2 elements: {1 2}"},
      // Semicolons between cells, decimal commas, as most of Europe writes.
      {"1;2;3\n", CsvShape::Any, "real list, 3 elements: {1 2 3}"},
      {"\"1,5\";\"2,5\"\n", CsvShape::Any, "real list, 2 elements: {1.5 2.5}"},
      {"1,5;-2\n3;4,25E-3\n", CsvShape::Any, "real matrix, 2x2: [[1.5 ⁻2]  [3   .00425]]"},
      {"Punkte;Anspruch\n1,5;2\n", CsvShape::Any, "real list, 2 elements: {1.5 2}"},
      // Headings that only end in "re" and "im" pair nothing.
      {"Score,Claim\n1,2\n3,4\n", CsvShape::Any, "real matrix, 2x2: [[1 2]  [3 4]]"},
      {"1 re,2 im\n1,2\n", CsvShape::Any, "real list, 2 elements: {1 2}"},
      {"x re;x im\n1,5;2\n", CsvShape::Any, "complex list, 1 element: {(1.5,2)}"},
  };
  for (const Case& c : cases) {
    CsvValue csv = CsvToValue(c.csv, c.shape);
    ASSERT_TRUE(csv.value.ok()) << c.csv << ": " << csv.value.message();
    EXPECT_EQ(Shown(csv.value), c.shown) << c.csv;
  }
}

TEST(CsvIn, BlankLinesAndAHeaderAreSkippedAndSaidSo) {
  // Rows are numbered as they stand in the file, skipped ones included: 1 and 4 are empty, 2 is
  // the header, 3 and 5 hold the numbers, and 6 has a comma but only empty cells, which counts as
  // blank.
  CsvValue csv = CsvToValue("\nx,y\n1,2\n\n3,4\n,\n", CsvShape::Any);
  ASSERT_TRUE(csv.value.ok()) << csv.value.message();
  EXPECT_EQ(Shown(csv.value), "real matrix, 2x2: [[1 2]  [3 4]]");
  EXPECT_EQ(csv.notes, (std::vector<std::string>{"cells separated by commas", "row 2 skipped: a header",
                                                 "3 blank lines skipped (rows 1, 4 and 6)"}));

  csv = CsvToValue("re,im\n1,2\n", CsvShape::Any);
  EXPECT_EQ(csv.notes, (std::vector<std::string>{"cells separated by commas",
                                                 "row 1 skipped: a header, its columns pairs of real and imaginary parts"}));
  // Only the first row can be a header, and never one of numbers.
  EXPECT_EQ(CsvToValue("1\nx\n", CsvShape::Any).value.problem, "row 2, column 1: \"x\" is not a number");
  // The semicolons make the comma the decimal point, and the point before it then fits no number.
  // Although it is in the first row, the row is refused rather than dropped as a header, which
  // would lose its numbers without a word.
  EXPECT_EQ(CsvToValue("1.234,5;2\n3;4\n", CsvShape::Any).value.problem,
            "row 1, column 1: \"1.234,5\" is not a number");
  // Which separator was found is said.
  EXPECT_EQ(CsvToValue("1;2\n", CsvShape::Any).notes,
            std::vector<std::string>{"cells separated by semicolons (a comma in a number is its decimal point)"});
  EXPECT_EQ(CsvToValue("1,2\n", CsvShape::Any).notes, std::vector<std::string>{"cells separated by commas"});
  // A single column has no separator to report, so there is no note.
  EXPECT_EQ(CsvToValue("1\n2\n", CsvShape::Any).notes, std::vector<std::string>{});
}

// Nothing is filled in or cut off to make a file fit: an empty cell in a row with numbers, a short
// row and a number out of range are each refused, with the row counted from 1.
TEST(CsvIn, WhatIsRefusedSaysItsRowAndColumn) {
  struct Case {
    const char* csv;
    CsvShape shape;
    const char* problem;
  };
  const Case cases[] = {
      {"1,2\n3,abc\n", CsvShape::Any, "row 2, column 2: \"abc\" is not a number"},
      {"1,2\n3,\n", CsvShape::Any, "row 2, column 2: the cell is empty"},
      {"1,2\n3\n", CsvShape::Any, "row 2 has 1 cells, row 1 has 2"},
      {"1\n2E1000\n", CsvShape::Any, "row 2, column 1: 2E1000 is beyond what the calculator holds"},
      {"1,2\n3,4\n", CsvShape::List, "a list is one column or one row; this is a block of 2 rows and 2 columns"},
      {"re,im\n1,2,3\n", CsvShape::Any, "row 2: the cells don't pair up as real and imaginary parts"},
      {"re,im\n\"(1,2)\",3\n", CsvShape::Any, "row 2, column 1: \"(1,2)\" is not a number"},
      {"1\n\"2\n", CsvShape::Any, "row 2: a quoted cell is not closed"},
      {"x\n\n", CsvShape::Any, "the file holds no numbers"},
      {"", CsvShape::Any, "the file holds no numbers"},
  };
  for (const Case& c : cases) {
    CsvValue csv = CsvToValue(c.csv, c.shape);
    EXPECT_FALSE(csv.value.ok()) << c.csv;
    EXPECT_EQ(csv.value.problem, c.problem) << c.csv;
  }
}

TEST(CsvOut, EachKindAndItsNumbers) {
  struct Case {
    const char* value;
    const char* csv;
  };
  // A real holds 14 digits, so the 15 typed in the first case are rounded to 3.1415926535898.
  // Complex values take two columns under a heading, and a real among them gets the imaginary part
  // 0. A string is quoted, with each quote inside it doubled.
  const Case cases[] = {
      {"3.14159265358979", "3.1415926535898\n"},
      {"-6000", "-6000\n"},
      {"-.5", "-0.5\n"},
      {"1.5E-7", "1.5E-7\n"},
      {"(1,-2)", "re,im\n1,-2\n"},
      {"{1,2.5,-3}", "1\n2.5\n-3\n"},
      {"[1,2]", "1\n2\n"},
      {"{(1,2),3}", "re,im\n1,2\n3,0\n"},
      {"[[1,2,3][4,5,6]]", "1,2,3\n4,5,6\n"},
      {"[[(1,2),3]]", "1 re,1 im,2 re,2 im\n1,2,3,0\n"},
      {"\"A, \"B\"\"", "\"A, \"\"B\"\"\"\n"},
  };
  for (const Case& c : cases) {
    MadeValue value = MakeValue(c.value);
    ASSERT_TRUE(value.ok()) << c.value;
    CsvText csv = ValueCsv(value.typeCode, value.data, "X");
    EXPECT_EQ(csv.problem, "") << c.value;
    EXPECT_EQ(csv.text, c.csv) << c.value;
  }
  EXPECT_EQ(ValueCsv(0x12, std::vector<std::uint8_t>{0, 0}, "P").problem, "a program has no CSV form");
  // The count says 2, and two reals of 10 bytes after the 2 bytes of the count make 22, but only
  // the count itself is there.
  EXPECT_EQ(ValueCsv(0x04, std::vector<std::uint8_t>{2, 0}, "L").problem,
            "the real list can't be read: the list says 2 elements, which take 22 bytes, but its data holds 2");
  // No number to write: an undefined element, a matrix without columns.
  MadeValue list = MakeValue("{1,2,3}");
  // Skips the 2-byte count and two reals to reach the first byte of the third element. FFh there
  // makes it undefined, and the message counts from 1, so it names L1(3).
  list.data[2 + 2 * RealSize] = 0xFF;
  EXPECT_EQ(ValueCsv(list.typeCode, list.data, "L1").problem, "L1(3) is undefined: there is no number to write");
  // The column count comes first: {0, 5} is no columns and 5 rows.
  EXPECT_EQ(ValueCsv(0x06, std::vector<std::uint8_t>{0, 5}, "M").problem,
            "M is a matrix of 5 rows and no columns: there is no number to write");
}

// What csv writes, make --csv reads back to the same bytes.
TEST(CsvOut, ReadsBackToTheSameBytes) {
  for (const char* text : {"{1,2.5,-3,1.5E-7,123456.78901234}", "{(1,-2),(0.5,3E99)}", "[[1,2][3,4][5,6]]",
                           "[[(1,2),(3,4)][(5,6),(7,8)]]"}) {
    MadeValue value = MakeValue(text);
    CsvText csv = ValueCsv(value.typeCode, value.data, "X");
    // The CSV text doesn't say what kind of value it came from ({1,2.5,-3} and a vector of the
    // same numbers look alike), so the shape is taken from the bracket the value starts with.
    CsvValue back = CsvToValue(csv.text, text[0] == '[' ? CsvShape::Matrix : CsvShape::List);
    ASSERT_TRUE(back.value.ok()) << text << ": " << back.value.message();
    EXPECT_EQ(back.value.typeCode, value.typeCode) << text;
    // Comparing bytes rather than shown text also catches a digit lost at the end: 123456.78901234
    // uses all 14.
    EXPECT_EQ(back.value.data, value.data) << text;
  }
}

}  // namespace
