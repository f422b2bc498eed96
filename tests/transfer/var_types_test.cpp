#include "transfer/var_types.h"

#include <gtest/gtest.h>

namespace {

TEST(VarTypeName, WordsAtTheEdgesOfEachRangeAndPastTheTable) {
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
  // The code is widened to int for the message, since a std::uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(VarTypeName(c.code), c.name) << "code " << int(c.code);
}

TEST(VarTypeName, OnlyTheFirstThirtyCodesHaveMaskLetters) {
  EXPECT_EQ(std::string(1, VarTypeMaskLetter(0x0A)), "e");
  EXPECT_EQ(std::string(1, VarTypeMaskLetter(0x11)), "i");
  EXPECT_EQ(std::string(1, VarTypeMaskLetter(0x1B)), "r");
  for (int code = 0x1E; code <= 0xFF; ++code) EXPECT_EQ(VarTypeMaskLetter(code), 0) << "code " << code;
  // 0x14 and 0x1C lie among the first thirty codes and still have no letter.
  EXPECT_EQ(VarTypeMaskLetter(0x14), 0);
  EXPECT_EQ(VarTypeMaskLetter(0x1C), 0);
}

TEST(DefaultSaveMask, ByFirstTypeAndNumberOfHeaders) {
  struct Case {
    std::uint8_t firstType;
    int headers;
    const char* mask;
  };
  // Several headers give g, even when the first type has no letter, but a backup, 0x1D, stays b
  // with four headers.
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
