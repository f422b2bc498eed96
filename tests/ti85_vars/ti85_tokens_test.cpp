// Program text both ways, and the character set under it.
#include "ti85_vars/ti85_tokens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "ti85_vars/ti85_charset.h"

namespace {

using Data = std::vector<std::uint8_t>;

// An entry of the expected tables can't hold a space, since the stream splits at whitespace, so
// the spaces a token's text carries at its ends must go before the comparison. A text of spaces
// alone ends up empty, which stops both loops.
std::string Words(std::string_view text) {
  while (text.starts_with(' ')) text.remove_prefix(1);
  while (text.ends_with(' ')) text.remove_suffix(1);
  return std::string(text);
}

// The corpus program has to detokenize to the text, and the text to tokenize back to exactly the
// same bytes. Its last three lines leave their parenthesis open on purpose: neither direction may
// add the closing one.
TEST(Tokens, TheRndProgramReadsAsItsTextAndBack) {
  SKIP_WITHOUT_CORPUS();
  std::optional<Data> file = ReadWholeFile(CorpusFile("ti85/ascii85x_RND.85p"));
  ASSERT_TRUE(file);
  // The program is the 255 bytes from offset 44h up to, but not including, 143h, so the file must
  // be at least 143h bytes long.
  Data program(file->begin() + 0x44, file->begin() + 0x44 + 0xFF);
  const char* text =
      "0→A\n0→B\n0→C\n0→D\n0→S\n0→xMin\n100→xMax\n⁻35→yMin\n35→yMax\n25→xScl\n5→yScl\nClLCD\nFnOff\nClDrw\n"
      "While ((getKy≠22) and (C≤500))\nIf ((int (rand*2))==1)\nThen\nA+1→A\nElse\nB+1→B\nEnd\nC+1→C\n"
      "S+(A-B)→S\nPtOn(C/5,A-B)\nPtOn(C/5,S/C)\nEnd\nOutpt(2,1,A\nOutpt(3,1,B\nOutpt(4,1,S/C";
  Detokenized shown = Detokenize(program);
  EXPECT_EQ(shown.problem, "");
  EXPECT_EQ(shown.text, text);
  EXPECT_EQ(Tokenize(text).tokens, program);
  // The same program typed in ASCII, with a trailing newline as editors save it.
  std::string ascii = "0->A\n0->B\n0->C\n0->D\n0->S\n0->xMin\n100->xMax\n-35->yMin\n35->yMax\n25->xScl\n5->yScl\n"
                      "ClLCD\nFnOff\nClDrw\nWhile ((getKy!=22) and (C<=500))\nIf ((int(rand*2))==1)\nThen\n"
                      "A+1->A\nElse\nB+1->B\nEnd\nC+1->C\nS+(A-B)->S\nPtOn(C/5,A-B)\nPtOn(C/5,S/C)\nEnd\n"
                      "Outpt(2,1,A\nOutpt(3,1,B\nOutpt(4,1,S/C\n";
  // The typed text ends in a newline and the program has no newline token at its end, so this also
  // checks that one final newline is dropped.
  EXPECT_EQ(Tokenize(ascii).tokens, program);
}

// Every code's fixed text in code order; "_" where a code has none.
constexpr const char* OneByteTexts =
    "_ ▶Rec ▶Pol ▶Cyl ▶Sph ▶DMS ▶Bin ▶Hex ▶Oct ▶Dec ▶Frac → [ ] { } ( ) round max min mod cross dot aug rSwap "
    "rAdd multR mRAdd sub lcm gcd simult inter pEval randM seq evalF fnInt arc fMin fMax der1 der2 nDer _ ∠ , "
    "or xor _ _ _ _ _ _ _ _ _ _ _ _ _ = and rand π getKy _ % ! ʳ ° ⁻¹ ² ᵀ Menu P2Reg P3Reg P4Reg == < > ≤ ≥ ≠ "
    "Radian Degree Normal Sci Eng Float Fix RectV CylV SphereV + - Func Param Pol DifEq Bin Oct Hex Dec RectC "
    "PolarC dxDer1 dxNDer : _ * / SeqG SimulG PolarGC RectGC CoordOn CoordOff DrawLine DrawDot AxesOn AxesOff "
    "GridOn GridOff LabelOn LabelOff nPr nCr Trace ClDrw ZStd ZTrig ZFit ZIn ZOut ZSqr ZInt ZPrev ZDecm ZRcl "
    "PrtScrn DrawF FnOn FnOff StPic RcPic StGDB RcGDB Line Vert PtOn PtOff PtChg Shade Circl Axes TanLn DrInv √ "
    "⁻ abs iPart fPart int ln e^ log 10^ sin sin⁻¹ cos cos⁻¹ tan tan⁻¹ sinh sinh⁻¹ cosh cosh⁻¹ tanh tanh⁻¹ sign "
    "det ident unitV norm rnorm cnorm ref rref dim dimL sum prod sortA sortD li▶vc vc▶li lngth conj real imag "
    "angle not rotR rotL shftR shftL eigVl eigVc cond poly fcstx fcsty eval If Then Else While Repeat For End "
    "Return _ _ Pause Stop IS> DS< Input Prompt InpSt Disp DispG Outpt ClLCD Eq▶St St▶Eq Fill ^ ˣ√ Solver OneVar "
    "LinR ExpR LnR PwrR ShwSt Hist xyLine Scatter SortX SortY LU _";

// The position of a word is the byte that follows 3Dh: zxScl is 0, so xMin is 4 and its token is
// 3Dh 04h. The 54 words take the indices 00h to 35h.
constexpr const char* SystemTexts =
    "zxScl zyScl xScl yScl xMin xMax yMin yMax tMin tMax tStep θStep ztStep zθStep tPlot θMin θMax zxMin zxMax "
    "zyMin zyMax ztPlot zθMin zθMax ztMin ztMax lower upper Δx Δy xFact yFact difTol tol δ Na k Cc ec Rc Gc g Me "
    "Mp Mn μ0 ε0 h c u e xStat yStat Plot";

// Walks both tables in code order, so a word left out of a table shifts the ones after it and
// fails from there on.
TEST(Tokens, EveryOneByteAndSystemTokenBothWays) {
  std::istringstream oneByte(OneByteTexts);
  std::string expected;
  for (int code = 0; code < 256; ++code) {
    // The stream has to give a word for each of the 256 codes; the check after the loop then finds
    // nothing left, so the table holds exactly 256.
    ASSERT_TRUE(oneByte >> expected);
    std::string text = Words(OneByteTokenText(std::uint8_t(code)));
    // A code marked "_" must have an empty text. It is not detokenized alone, as some of these
    // codes start a longer token: 44h a number, 2Dh a string.
    if (expected == "_") {
      EXPECT_EQ(text, "") << code;
      continue;
    }
    EXPECT_EQ(text, expected) << code;
    // A minus with nothing before it is shown as the minus sign proper, so
    // that it does not read back as a negation.
    Detokenized shown = Detokenize(Data{std::uint8_t(code)});
    // Code 61h is "-" in the table, but alone it has nothing before it. A plain "-" there would
    // read back as the negation A1h.
    EXPECT_EQ(shown.text, code == 0x61 ? "−" : expected) << code;
    EXPECT_EQ(Tokenize(shown.text).tokens, Data{std::uint8_t(code)}) << shown.text;
  }
  EXPECT_FALSE(oneByte >> expected);

  std::istringstream system(SystemTexts);
  for (int index = 0; system >> expected; ++index) {
    EXPECT_EQ(SystemTokenText(std::uint8_t(index)), expected);
    Data bytes = {0x3D, std::uint8_t(index)};
    EXPECT_EQ(Detokenize(bytes).text, expected);
    EXPECT_EQ(Tokenize(expected).tokens, bytes) << expected;
  }
  // 36h is the first index past the last name, so the table under test must end where the list
  // above does.
  EXPECT_EQ(SystemTokenText(0x36), "");
}

// Each case goes both ways, bytes to text and text to the same bytes. Most of them are pairs that
// would merge or change meaning if the text left out a space, a backquote or an escape.
TEST(Tokens, OperandsAndSpacing) {
  struct Case {
    Data bytes;
    const char* text;
  };
  // A name has more than one form in bytes. 33h 'x' gives the length in its first byte (32h plus
  // 1), while 32h 01h 'x' has a length byte of its own. A bare x reads back as the second form, so
  // the first is shown in backquotes. Likewise 33h 'A' 33h 'B' needs its space, or it would come
  // back as 34h 'A' 'B'.
  const Case cases[] = {
      {{0x2D, 'H', 'i', ' ', 0x1C, 0x00}, "\"Hi →\""},
      {{0x44, '1', 0x1B, 0x1A, '5', 0x00}, "1ᴇ⁻5"},
      {{0x34, 'A', 'B'}, "AB"},
      {{0x33, 'A', 0x33, 'B'}, "A B"},                      // two names, not the name AB
      {{0x44, '2', 0x00, 0x34, 'E', '5'}, "2 E5"},          // not 2ᴇ5
      {{0x44, '1', '0', 0x00, 0xF0, 0x44, '2', 0x00}, "10 ^2"},  // not the token 10^
      {{0x3C, 0x02, 0xC6, 'x', 0x4A}, "Σx ²"},              // not the name Σx²
      {{0x3C, 0x03, 0xC6, 'x', 0x12}, "Σx²"},
      {{0x33, 'A', 0x52, 0x35, 'R', 'e', 'c'}, "A> Rec"},  // not ▶Rec
      {{0x32, 0x01, 'x', 0x3B, 0x02, 'y', '1', 0x3C, 0x03, 'A', 'n', 's'}, "x y1 Ans"},
      {{0x33, 'c'}, "`c`"},                                  // a variable c, not the speed of light
      {{0x33, 'x', 0x60, 0x33, 'k'}, "`x`+`k`"},
      {{0x3E, 0x34, 'f', 't', 0x33, 'm'}, "ft▶m"},
      {{0x33, 'A', 0x02}, "A▶Pol"},
      {{0xAA, 0x32, 0x01, 'x'}, "sin x"},
      {{0x61, 0x44, '3', 0x00, 0x61, 0x44, '1', 0x00}, "−3-1"},
      {{0xA1, 0x44, '3', 0x00}, "⁻3"},
      {{0xE0, 'M', '1', 0x00, 0x6F, 0xE1, 0x00, 0x00, 'M', '1', 0x00}, "Lbl M1\nGoto M1"},
      {{0xD8, 0x33, 'A', 0x6E, 0xE9, 0x33, 'A', 0x6F, 0x6F}, "If A:Disp A\n\n"},
      // Strings and names keep every code: escapes for those without a
      // character of their own, look-alikes, the quote and the backslash.
      {{0x2D, 'A', 0x0A, 'B', '"', 0x5C, 0xD6, 0xE5, 0x00}, "\"A\\x0AB\\x22\\\\\\xD6\\xE5\""},
      {{0x34, 'A', 0x0A}, "`A\\x0A`"},
  };
  for (const Case& c : cases) {
    Detokenized shown = Detokenize(c.bytes);
    EXPECT_EQ(shown.problem, "") << c.text;
    EXPECT_EQ(shown.text, c.text);
    // A trailing newline of the text is a file's, not the program's.
    std::string typed = shown.text.ends_with('\n') ? shown.text + "\n" : shown.text;
    // Tokenize drops one final newline, so a text that ends in one gets another first. The case
    // that ends in 6Fh 6Fh is typed with three line breaks after the last A, and two tokens come
    // back.
    Tokenized back = Tokenize(typed);
    EXPECT_EQ(back.problem, "") << c.text;
    EXPECT_EQ(back.tokens, c.bytes) << c.text;
  }
  // The other form of a conversion's names: a plain length before each.
  EXPECT_EQ(Detokenize(Data{0x3E, 0x02, 'f', 't', 0x01, 'm'}).text, "ft▶m");
}

// Each ASCII spelling must give the same tokens as the symbol it stands for, and must tokenize at
// all: without the ok() check, two failures with empty tokens would compare equal.
TEST(Tokens, AsciiSpellingsReadAsTheSymbols) {
  for (const AsciiSpelling& spelling : AsciiSpellings()) {
    Tokenized ascii = Tokenize(spelling.ascii);
    ASSERT_TRUE(ascii.ok()) << spelling.ascii;
    EXPECT_EQ(ascii.tokens, Tokenize(spelling.shown).tokens) << spelling.ascii;
  }
  // What comes before a "-" decides its token: after the name A it is the subtraction 61h, while
  // at the start of the text or after "(" it is the negation A1h. Inside a number's exponent it is
  // neither, but the character 1Ah between 1Bh and the digits.
  EXPECT_EQ(Tokenize("A-B").tokens, (Data{0x33, 'A', 0x61, 0x33, 'B'}));
  EXPECT_EQ(Tokenize("-A*(-2)").tokens, (Data{0xA1, 0x33, 'A', 0x70, 0x10, 0xA1, 0x44, '2', 0x00, 0x11}));
  EXPECT_EQ(Tokenize("2E-3").tokens, (Data{0x44, '2', 0x1B, 0x1A, '3', 0x00}));
  // Lines as a Windows editor ends them, and tabs between tokens.
  EXPECT_EQ(Tokenize("1\t->A\r\nA\r\n").tokens, (Data{0x44, '1', 0x00, 0x0B, 0x33, 'A', 0x6F, 0x33, 'A'}));
}

// Bytes are counted from 0, and the one named is where the broken token starts, not where the data
// runs out: 44h '1' '2' lacks its closing 00h, and the message says byte 0.
TEST(Tokens, MalformedStreamsNameTheByte) {
  struct Case {
    Data bytes;
    const char* problem;
  };
  const Case cases[] = {
      {{0x41, 0x00}, "unknown token 00h at byte 1"},
      {{0xFF, 0x41}, "unknown token FFh at byte 0"},
      {{0x3D, 0x36}, "unknown token 3Dh 36h at byte 0"},
      {{0x41, 0x3D}, "the token 3Dh at byte 1 is cut off by the end"},
      {{0x2D, 'H', 'I'}, "a string at byte 0 is cut off by the end"},
      {{0x44, '1', '2'}, "a number at byte 0 is cut off by the end"},
      {{0x36, 'A', 'B', 'C'}, "a name at byte 0 is cut off by the end"},
      {{0x32, 0x05, 'x'}, "a name at byte 0 is cut off by the end"},
      {{0x3E, 0x34, 'f'}, "a unit conversion at byte 0 is cut off by the end"},
      {{0xE1, 0x00}, "a Goto at byte 0 is cut off by the end"},
      {{0xE0, 'A'}, "a Lbl at byte 0 is cut off by the end"},
  };
  for (const Case& c : cases) {
    Detokenized shown = Detokenize(c.bytes);
    EXPECT_EQ(shown.problem, c.problem);
    // A stream with a problem gives no text at all, not the part read before it.
    EXPECT_EQ(shown.text, "");
  }
  // FFh as the last byte after a token marks the program as locked and is no error. In the cases
  // above the same byte comes first with more behind it, and is an unknown token.
  Detokenized locked = Detokenize(Data{0x41, 0xFF});
  EXPECT_EQ(locked.problem, "");
  EXPECT_TRUE(locked.locked);
}

// Line and column count from 1, and the column counts characters, not bytes. In Disp "θ日" the
// quote is character 6 and θ is 7, so the problem is at 8, although θ takes two bytes in UTF-8. A
// name or label that is too long is reported at its first character.
TEST(Tokens, TextThatCantBeTokenizedSaysWhere) {
  struct Case {
    const char* text;
    int line, column;
    const char* problem;
  };
  const Case cases[] = {
      {"1→A\nA+#", 2, 3, "can't read \"#\""},
      {"1→A\n  ABCDEFGHI", 2, 3, "a name longer than 8 characters"},
      {"Disp \"θ日\"", 1, 8, "the TI-85 has no character \"日\""},
      {"`AB", 1, 1, "a name in backquotes is not closed"},
      {"Lbl ABCDEFGHI", 1, 5, "a label longer than 8 characters"},
      {"Disp \"AB\\x00\"", 1, 9, "a string in a program can't hold the code 00h, which ends it"},
  };
  for (const Case& c : cases) {
    Tokenized result = Tokenize(c.text);
    EXPECT_EQ(result.problem, c.problem) << c.text;
    EXPECT_EQ(result.line, c.line) << c.text;
    EXPECT_EQ(result.column, c.column) << c.text;
    // As with Detokenize, a failure leaves nothing half done: the tokens read before the problem
    // are not returned.
    EXPECT_TRUE(result.tokens.empty());
  }
}

// Random programs: any mix of tokens the tables hold, each operand token
// with a random operand, read as text and tokenized again.
TEST(Tokens, RandomProgramsComeBackByteForByte) {
  // The seed is fixed and the generator's sequence is set by the C++ standard, so a failing
  // program comes up again on each run.
  std::mt19937 random(21);
  auto pick = [&random](std::size_t count) { return std::size_t(random() % count); };
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const std::string digits = "0123456789";
  std::vector<std::uint8_t> fixed;
  for (int code = 0; code < 256; ++code) {
    // Codes without a text are left out here: pushed alone, one that takes an operand would
    // swallow the tokens after it. The cases below build those with their operands.
    if (!OneByteTokenText(std::uint8_t(code)).empty()) fixed.push_back(std::uint8_t(code));
  }
  // The first character is a letter whatever digitsToo says, because i is 0 there. A name that
  // began with a digit would look like a number in the text.
  auto word = [&](std::size_t length, bool digitsToo) {
    Data chars;
    for (std::size_t i = 0; i < length; ++i) {
      chars.push_back(std::uint8_t(i && digitsToo && random() % 3 == 0 ? digits[pick(10)] : letters[pick(letters.size())]));
    }
    return chars;
  };
  for (int round = 0; round < 3000; ++round) {
    Data program;
    std::size_t count = 1 + pick(12);
    for (std::size_t i = 0; i < count; ++i) {
      // Nine equal chances: three for a one-byte token, one for each kind with an operand, and the
      // last, 8, for a newline.
      switch (pick(9)) {
        case 0: case 1: case 2: program.push_back(fixed[pick(fixed.size())]); break;
        case 3: program.insert(program.end(), {0x3D, std::uint8_t(pick(0x36))}); break;
        case 4: {
          Data name = word(1 + pick(8), true);
          // One to eight characters give the lead bytes 33h to 3Ah, so AB is 34h 'A' 'B'.
          program.push_back(std::uint8_t(0x32 + name.size()));
          program.insert(program.end(), name.begin(), name.end());
          break;
        }
        // One to five digits, sometimes a point with one decimal, sometimes a negative exponent of
        // one digit from 1 to 9, then the closing 00h. 12.5ᴇ⁻3 is 44h '1' '2' 2Eh '5' 1Bh 1Ah '3'
        // 00h.
        case 5: {
          program.push_back(0x44);
          std::size_t length = 1 + pick(5);
          for (std::size_t d = 0; d < length; ++d) program.push_back(std::uint8_t(digits[pick(10)]));
          if (random() % 3 == 0) program.insert(program.end(), {0x2E, std::uint8_t(digits[pick(10)])});
          if (random() % 4 == 0) program.insert(program.end(), {0x1B, 0x1A, std::uint8_t(digits[1 + pick(9)])});
          program.push_back(0x00);
          break;
        }
        case 6: {
          program.push_back(0x2D);
          std::size_t length = pick(6);
          // Any code but 00h, which ends the literal: the quote, the line
          // break, codes without a character and look-alikes as escapes.
          for (std::size_t c = 0; c < length; ++c) program.push_back(std::uint8_t(1 + pick(0xFF)));
          program.push_back(0x00);
          break;
        }
        case 7: {
          Data label = word(1 + pick(8), true);
          bool isGoto = random() % 2;
          program.push_back(isGoto ? 0xE1 : 0xE0);
          // The two bytes between E1h and the label are zero because Tokenize writes zeros there,
          // as the Goto M1 case above shows; other values would not come back.
          if (isGoto) program.insert(program.end(), {0x00, 0x00});
          program.insert(program.end(), label.begin(), label.end());
          program.push_back(0x00);
          break;
        }
        default: program.push_back(NewlineToken); break;
      }
    }
    Detokenized shown = Detokenize(program);
    // The bytes are printed on failure, since there is no text to show when the program can't be
    // read.
    ASSERT_EQ(shown.problem, "") << testing::PrintToString(program);
    std::string typed = shown.text.ends_with('\n') ? shown.text + "\n" : shown.text;
    Tokenized back = Tokenize(typed);
    ASSERT_EQ(back.problem, "") << shown.text;
    ASSERT_EQ(back.tokens, program) << shown.text;
  }
}

TEST(Charset, EveryCodeBothWays) {
  // Codes that look like another, more common one read back as that one.
  const std::map<std::uint8_t, std::uint8_t> lookalikes = {
      {0x01, 'b'}, {0x02, 'o'}, {0x03, 'd'}, {0x04, 'h'}, {0x0A, 'A'}, {0x0B, 'B'}, {0x0C, 'C'}, {0x0D, 'D'},
      {0x0E, 'E'}, {0x0F, 'F'}, {0xB7, '`'}, {0xD3, 0x12}, {0xD4, 0x14}, {0xDC, '_'}, {0x00, 0xD0}};
  for (int code = 0; code < 256; ++code) {
    std::string_view text = Ti85CharText(std::uint8_t(code));
    // A code without a character shows as U+FFFD, which can't be read back, so the round trip is
    // skipped. The check on the ranges keeps a code below E1h, other than DAh and DBh, from being
    // lost unnoticed.
    if (!Ti85CharKnown(std::uint8_t(code))) {
      EXPECT_EQ(text, "\uFFFD");
      EXPECT_TRUE(code >= 0xE1 || code == 0xDA || code == 0xDB) << code;
      continue;
    }
    auto alike = lookalikes.find(std::uint8_t(code));
    // The character alone can't tell two codes with the same look apart. 0Ah shows as "A" and so
    // reads back as 41h; a code not in the map has to come back as itself.
    std::uint8_t back = alike == lookalikes.end() ? std::uint8_t(code) : alike->second;
    EXPECT_EQ(Ti85Codes(text), Data{back}) << code;
  }
  // Printable ASCII, and the glyphs where the charts disagree.
  for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(Ti85CharText(std::uint8_t(code)), std::string(1, char(code)));
  const std::pair<std::uint8_t, const char*> glyphs[] = {
      {0x05, "▶"}, {0x09, "×"}, {0x11, "⁻¹"}, {0x1A, "⁻"}, {0x1B, "ᴇ"}, {0x1C, "→"}, {0x1D, "⏨"}, {0x24, "$"},
      {0x7F, "≡"}, {0x95, "Ë"}, {0x96, "é"}, {0x97, "è"}, {0x98, "ê"}, {0xB5, "ñ"}, {0xB6, "´"}, {0xC1, "θ"},
      {0xCB, "x̄"}, {0xCC, "ȳ"}, {0xCD, "ˣ"}, {0xD1, "∕"}, {0xD6, "\n"}, {0xD7, "➧"}, {0xE0, "▒"}};
  for (const auto& [code, glyph] : glyphs) EXPECT_EQ(Ti85CharText(code), glyph) << int(code);
  // The y and the combining macron are two code points, but together they are the single code CCh.
  EXPECT_EQ(Ti85Codes("y\u0304"), Data{0xCC});
  // A backslash that starts no escape is a backslash.
  EXPECT_EQ(Ti85Codes("a\\b\\x4G\\x0a"), (Data{'a', 0x5C, 'b', 0x5C, 'x', '4', 'G', 0x0A}));
  // The position counts from 0, unlike the columns of Tokenize: a and b are 0 and 1, so the
  // unreadable character is at 2.
  std::size_t bad = 0;
  EXPECT_FALSE(Ti85Codes("ab\u65E5", &bad));
  EXPECT_EQ(bad, 2u);
}

// Every two codes, shown as every tool shows text, read back as themselves;
// only the codes that need it are escapes.
TEST(Charset, EscapedTextReadsBackAsTheSameCodes) {
  // All 65,536 pairs are tried in both modes, because an escape can go wrong through its
  // neighbour: a backslash followed by an x must not turn into the start of an escape.
  for (LineBreaks breaks : {LineBreaks::Escaped, LineBreaks::Kept}) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        Data codes = {std::uint8_t(first), std::uint8_t(second)};
        std::string text = Ti85EscapedText(codes, breaks);
        ASSERT_EQ(Ti85Codes(text), codes) << text;
        // With Escaped the text never holds a real line break. With Kept it holds one exactly when
        // one of the two codes is D6h.
        ASSERT_EQ(text.find('\n') == std::string::npos, breaks == LineBreaks::Escaped || (first != 0xD6 && second != 0xD6));
      }
    }
  }
  const std::pair<Data, const char*> shown[] = {
      {{'A', 0x0A, 'B'}, "A\\x0AB"},     {{0x00, 0xD0}, "\\x00■"},     {{0x12, 0xD3}, "²\\xD3"},
      {{0x5C, 'x', '4', '1'}, "\\\\x41"}, {{0xDA, 0xE1, 0xFF}, "\\xDA\\xE1\\xFF"}, {{0xC1, 0xCB, 0x1C}, "θx̄→"},
      {{0xD6}, "\\xD6"},
  };
  // Without a second argument line breaks are escaped, so D6h alone gives \xD6. Of two codes that
  // look alike only the rarer is escaped: 00h is, D0h is shown as ■.
  for (const auto& [codes, text] : shown) EXPECT_EQ(Ti85EscapedText(codes), text);
  EXPECT_EQ(Ti85EscapedText(Data{'A', 0xD6, 'B'}, LineBreaks::Kept), "A\nB");
}

}  // namespace
