/*
 * Checks the table that turns a variable's type code into a word and a file-extension letter, and
 * the save mask built from that letter. The word and letter lookups are tested at chosen codes,
 * then over the whole table by walking adjoining ranges. Codes past the table's end still have to
 * give a word, but no letter. The mask test rests on the same letters: a first type without one
 * gives a mask for any variable file.
 */
#include "ti85_vars/var_types.h"

#include <gtest/gtest.h>

namespace {

TEST(VarTypeName, WordsAtTheEdgesOfEachRangeAndPastTheTable) {
  // The code is one byte, so values past the table can reach the lookup and need an answer too.
  struct Case {
    std::uint8_t code;
    std::string_view name;
  };
  const Case cases[] = {
      {0x00, "real"},     {0x03, "vector"},        {0x0B, "range"},         {0x0D, "graphics"},
      {0x10, "graphics"}, {0x13, "range"},         {0x14, "???"},           {0x15, "range"},
      {0x1B, "range"},    {0x1C, "???"},           {0x1D, "memory backup"}, {0x20, "real"},
      {0x27, "PIC?"},     {0x2F, "memory backup"}, {0x30, "?"},             {0x31, "DATA-part"},
      {0x32, "unknown"},  {0xFF, "unknown"},
  };
  // The cast prints the code as a number; a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(VarTypeName(c.code), c.name) << "code " << int(c.code);
}

TEST(VarTypeName, OnlyTheFirstThirtyCodesHaveMaskLetters) {
  EXPECT_EQ(std::string(1, VarTypeMaskLetter(0x0A)), "e");
  EXPECT_EQ(std::string(1, VarTypeMaskLetter(0x11)), "i");
  EXPECT_EQ(std::string(1, VarTypeMaskLetter(0x1B)), "r");
  // The counter is an int because a uint8_t would wrap from FFh to 0 and the loop would not end.
  for (int code = 0x1E; code <= 0xFF; ++code) EXPECT_EQ(VarTypeMaskLetter(code), 0) << "code " << code;
  EXPECT_EQ(VarTypeMaskLetter(0x14), 0);
  EXPECT_EQ(VarTypeMaskLetter(0x1C), 0);
}

// Every code of the table, in its ranges, word and letter as the status
// texts and the save dialog show them.
TEST(VarTypeName, EveryCodeOfTheTable) {
  // Both ends are inclusive, and the letter 0 means that the code has none.
  struct Range {
    int first, last;
    std::string_view name;
    char letter;
  };
  const Range ranges[] = {
      {0x00, 0x00, "real", 'n'},      {0x01, 0x01, "complex", 'c'},   {0x02, 0x03, "vector", 'v'},
      {0x04, 0x05, "list", 'l'},      {0x06, 0x07, "matrix", 'm'},    {0x08, 0x09, "constant", 'k'},
      {0x0A, 0x0A, "equation", 'e'},  {0x0B, 0x0B, "range", 'r'},     {0x0C, 0x0C, "string", 's'},
      {0x0D, 0x10, "graphics", 'd'},  {0x11, 0x11, "picture", 'i'},   {0x12, 0x12, "program", 'p'},
      {0x13, 0x13, "range", 'r'},     {0x14, 0x14, "???", 0},         {0x15, 0x1B, "range", 'r'},
      {0x1C, 0x1C, "???", 0},         {0x1D, 0x1D, "memory backup", 'b'}, {0x1E, 0x1F, "???", 0},
      {0x20, 0x20, "real", 0},        {0x21, 0x21, "list", 0},        {0x22, 0x22, "matrix", 0},
      {0x23, 0x23, "equation", 0},    {0x24, 0x24, "???", 0},         {0x25, 0x26, "program", 0},
      {0x27, 0x27, "PIC?", 0},        {0x28, 0x2A, "???", 0},         {0x2B, 0x2B, "window", 0},
      {0x2C, 0x2C, "Zsto", 0},        {0x2D, 0x2D, "Table", 0},       {0x2E, 0x2E, "???", 0},
      {0x2F, 0x2F, "memory backup", 0}, {0x30, 0x30, "?", 0},         {0x31, 0x31, "DATA-part", 0},
  };
  int next = 0;
  for (const Range& r : ranges) {
    // Each range has to start right after the one before, so a gap or an overlap in this list
    // stops the test.
    ASSERT_EQ(r.first, next) << "the ranges leave no code out";
    for (int code = r.first; code <= r.last; ++code) {
      EXPECT_EQ(VarTypeName(std::uint8_t(code)), r.name) << "code " << code;
      EXPECT_EQ(VarTypeMaskLetter(std::uint8_t(code)), r.letter) << "code " << code;
    }
    next = r.last + 1;
  }
  // The last range ends at 31h = 49, so next is 50 and must equal the table's size; a code added
  // to the table needs a range here.
  EXPECT_EQ(next, 50);
  EXPECT_EQ(VarTypeTable.size(), 50u);
}

TEST(DefaultSaveMask, ByFirstTypeAndNumberOfHeaders) {
  struct Case {
    std::uint8_t firstType;
    int headers;
    const char* mask;
  };
  // A backup keeps its own mask whatever the number of headers. Otherwise two or more headers give
  // the group mask, even if the first type has no letter, as with 14h and 3. Only a single
  // variable uses its type's letter; 40h is past the table and has none.
  const Case cases[] = {
      {0x0C, 1, "*.85s"}, {0x12, 1, "*.85p"}, {0x00, 1, "*.85n"}, {0x0C, 2, "*.85g"},
      {0x14, 3, "*.85g"}, {0x1D, 1, "*.85b"}, {0x1D, 4, "*.85b"},
      // A single variable of a type without a letter: any variable file.
      {0x14, 1, "*.85*"}, {0x2F, 1, "*.85*"}, {0x40, 1, "*.85*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultSaveMask(c.firstType, c.headers), c.mask) << int(c.firstType) << " x" << c.headers;
  }
}

}  // namespace
