/*
 * Translates program token bytes to text and back. The fixed texts sit in tables indexed by token
 * code, and Lexicon turns them round into a map from text to bytes. Tokenize runs LexOne along
 * each line, and Detokenize cuts the bytes into pieces, then joins their texts, calling the same
 * LexOne through ReadsBack to find where a space or backquotes are needed. A change to what LexOne
 * accepts therefore also changes what Detokenize writes. Both directions track whether the
 * previous token ended a value, since "-" stands for two different tokens.
 */
#include "ti85_vars/ti85_tokens.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "ti85_vars/ti85_charset.h"

namespace {

using Codes = std::vector<std::uint8_t>;

enum TokenFlags : std::uint8_t {
  SpaceAfter = 1,  // a command or function shown with a space before its argument
  Operand = 2,     // ends a value, so a "-" after it is a subtraction
};

struct TokenText {
  std::string_view text;
  std::uint8_t flags = 0;
};

constexpr std::uint8_t S = SpaceAfter, V = Operand;

// The one-byte tokens with a fixed text. Empty texts are the operand tokens
// (2Dh, 32h-3Eh, 44h, E0h, E1h), the line break 6Fh, and 00h and FFh.
constexpr TokenText OneByte[256] = {
    {""}, {"\u25B6Rec"}, {"\u25B6Pol"}, {"\u25B6Cyl"}, {"\u25B6Sph"}, {"\u25B6DMS"}, {"\u25B6Bin"}, {"\u25B6Hex"},
    {"\u25B6Oct"}, {"\u25B6Dec"}, {"\u25B6Frac"}, {"\u2192"}, {"["}, {"]", V}, {"{"}, {"}", V},
    {"("}, {")", V}, {"round"}, {"max"}, {"min"}, {"mod"}, {"cross"}, {"dot"},
    {"aug"}, {"rSwap"}, {"rAdd"}, {"multR"}, {"mRAdd"}, {"sub"}, {"lcm"}, {"gcd"},
    {"simult"}, {"inter"}, {"pEval"}, {"randM"}, {"seq"}, {"evalF"}, {"fnInt"}, {"arc"},  // 20
    {"fMin"}, {"fMax"}, {"der1"}, {"der2"}, {"nDer"}, {""}, {"\u2220"}, {","},
    {" or "}, {" xor "}, {""}, {""}, {""}, {""}, {""}, {""},
    {""}, {""}, {""}, {""}, {""}, {""}, {""}, {"="},
    {" and "}, {"rand", V}, {"\u03C0", V}, {"getKy", V}, {""}, {"%", V}, {"!", V}, {"\u02B3", V},  // 40
    {"\u00B0", V}, {"\u207B\u00B9", V}, {"\u00B2", V}, {"\u1D40", V}, {"Menu"}, {"P2Reg", S}, {"P3Reg", S}, {"P4Reg", S},
    {"=="}, {"<"}, {">"}, {"\u2264"}, {"\u2265"}, {"\u2260"}, {"Radian"}, {"Degree"},
    {"Normal"}, {"Sci"}, {"Eng"}, {"Float"}, {"Fix", S}, {"RectV"}, {"CylV"}, {"SphereV"},
    {"+"}, {"-"}, {"Func"}, {"Param"}, {"Pol"}, {"DifEq"}, {"Bin"}, {"Oct"},  // 60
    {"Hex"}, {"Dec"}, {"RectC"}, {"PolarC"}, {"dxDer1"}, {"dxNDer"}, {":"}, {""},
    {"*"}, {"/"}, {"SeqG"}, {"SimulG"}, {"PolarGC"}, {"RectGC"}, {"CoordOn"}, {"CoordOff"},
    {"DrawLine"}, {"DrawDot"}, {"AxesOn"}, {"AxesOff"}, {"GridOn"}, {"GridOff"}, {"LabelOn"}, {"LabelOff"},
    {"nPr"}, {"nCr"}, {"Trace"}, {"ClDrw"}, {"ZStd"}, {"ZTrig"}, {"ZFit"}, {"ZIn"},  // 80
    {"ZOut"}, {"ZSqr"}, {"ZInt"}, {"ZPrev"}, {"ZDecm"}, {"ZRcl"}, {"PrtScrn"}, {"DrawF", S},
    {"FnOn", S}, {"FnOff", S}, {"StPic", S}, {"RcPic", S}, {"StGDB", S}, {"RcGDB", S}, {"Line"}, {"Vert", S},
    {"PtOn"}, {"PtOff"}, {"PtChg"}, {"Shade"}, {"Circl"}, {"Axes"}, {"TanLn"}, {"DrInv", S},
    {"\u221A"}, {"\u207B"}, {"abs", S}, {"iPart", S}, {"fPart", S}, {"int", S}, {"ln", S}, {"e^"},  // A0
    {"log", S}, {"10^"}, {"sin", S}, {"sin\u207B\u00B9", S}, {"cos", S}, {"cos\u207B\u00B9", S}, {"tan", S},
    {"tan\u207B\u00B9", S},
    {"sinh", S}, {"sinh\u207B\u00B9", S}, {"cosh", S}, {"cosh\u207B\u00B9", S}, {"tanh", S}, {"tanh\u207B\u00B9", S},
    {"sign", S}, {"det", S},
    {"ident", S}, {"unitV", S}, {"norm", S}, {"rnorm", S}, {"cnorm", S}, {"ref", S}, {"rref", S}, {"dim", S},
    {"dimL", S}, {"sum", S}, {"prod", S}, {"sortA", S}, {"sortD", S}, {"li\u25B6vc", S}, {"vc\u25B6li", S},  // C0
    {"lngth", S},
    {"conj", S}, {"real", S}, {"imag", S}, {"angle", S}, {"not", S}, {"rotR", S}, {"rotL", S}, {"shftR", S},
    {"shftL", S}, {"eigVl", S}, {"eigVc", S}, {"cond", S}, {"poly", S}, {"fcstx", S}, {"fcsty", S}, {"eval", S},
    {"If", S}, {"Then"}, {"Else"}, {"While", S}, {"Repeat", S}, {"For"}, {"End"}, {"Return"},
    {""}, {""}, {"Pause", S}, {"Stop"}, {"IS>"}, {"DS<"}, {"Input", S}, {"Prompt", S},  // E0
    {"InpSt", S}, {"Disp", S}, {"DispG"}, {"Outpt"}, {"ClLCD"}, {"Eq\u25B6St"}, {"St\u25B6Eq"}, {"Fill"},
    {"^"}, {"\u02E3\u221A"}, {"Solver"}, {"OneVar", S}, {"LinR", S}, {"ExpR", S}, {"LnR", S}, {"PwrR", S},
    {"ShwSt"}, {"Hist", S}, {"xyLine", S}, {"Scatter", S}, {"SortX", S}, {"SortY", S}, {"LU"}, {""},
};

// The tokens 3Dh xx: system variables, the physical constants and e.
constexpr std::string_view System[] = {
    "zxScl", "zyScl", "xScl", "yScl", "xMin", "xMax", "yMin", "yMax",  // 00
    "tMin", "tMax", "tStep", "\u03B8Step", "ztStep", "z\u03B8Step", "tPlot", "\u03B8Min",
    "\u03B8Max", "zxMin", "zxMax", "zyMin", "zyMax", "ztPlot", "z\u03B8Min", "z\u03B8Max",  // 10
    "ztMin", "ztMax", "lower", "upper", "\u0394x", "\u0394y", "xFact", "yFact",
    "difTol", "tol", "\u03B4", "Na", "k", "Cc", "ec", "Rc",  // 20
    "Gc", "g", "Me", "Mp", "Mn", "\u03BC0", "\u03B50", "h",
    "c", "u", "e", "xStat", "yStat", "Plot",  // 30
};
constexpr std::uint8_t SystemPrefix = 0x3D;

constexpr std::uint8_t StringToken = 0x2D, NumberToken = 0x44, ConversionToken = 0x3E;
constexpr std::uint8_t LabelToken = 0xE0, GotoToken = 0xE1, LockToken = 0xFF;
// A typed "-" becomes the first after a value and the second anywhere else: "5-3" holds 61h, "(-3"
// holds A1h.
constexpr std::uint8_t MinusToken = 0x61, NegateToken = 0xA1;
// The token itself carries the length, code - 33h + 1, so "ABC" is stored as 35h 41h 42h 43h.
constexpr std::uint8_t UserName1 = 0x33, UserName8 = 0x3A;  // 1 to 8 characters follow
constexpr std::size_t MaxName = 8;
// These two stand inside a number token's characters: "2E-5" is stored between 44h and 00h as 32h
// 1Bh 1Ah 35h.
constexpr std::uint8_t ExponentChar = 0x1B, NegativeChar = 0x1A;

// After these codes comes a byte with the name's length, then the name, unlike 33h-3Ah, where the
// code gives the length.
bool IsCountedName(std::uint8_t code) { return code == 0x32 || code == 0x3B || code == 0x3C; }

// The right-hand text must match a Lexicon key exactly, because Lexicon looks it up to find the
// bytes; an entry without a match adds nothing.
constexpr AsciiSpelling Ascii[] = {
    {"->", "\u2192"},       {"<=", "\u2264"},       {">=", "\u2265"},       {"!=", "\u2260"},
    {"~", "\u207B"},        {"pi", "\u03C0"},       {"sqrt", "\u221A"},     {"xroot", "\u02E3\u221A"},
    {"/_", "\u2220"},       {">Rec", "\u25B6Rec"},  {">Pol", "\u25B6Pol"},  {">Cyl", "\u25B6Cyl"},
    {">Sph", "\u25B6Sph"},  {">DMS", "\u25B6DMS"},  {">Bin", "\u25B6Bin"},  {">Hex", "\u25B6Hex"},
    {">Oct", "\u25B6Oct"},  {">Dec", "\u25B6Dec"},  {">Frac", "\u25B6Frac"}, {"li>vc", "li\u25B6vc"},
    {"vc>li", "vc\u25B6li"}, {"Eq>St", "Eq\u25B6St"}, {"St>Eq", "St\u25B6Eq"}, {"theta", "\u03B8"},
    {"thetaMin", "\u03B8Min"}, {"thetaMax", "\u03B8Max"}, {"thetaStep", "\u03B8Step"},
    {"zthetaMin", "z\u03B8Min"}, {"zthetaMax", "z\u03B8Max"}, {"zthetaStep", "z\u03B8Step"},
};

// The names that travel with a length byte after 32h, 3Bh and 3Ch.
std::vector<Codes> CountedNames(std::uint8_t token) {
  std::vector<Codes> names;
  // Number 0 leaves the name bare; otherwise its decimal digits are appended, as in "xt" and 12
  // for "xt12".
  auto add = [&names](std::string_view ascii, int number) {
    Codes name(ascii.begin(), ascii.end());
    if (number > 0) {
      std::string digits = std::to_string(number);
      name.insert(name.end(), digits.begin(), digits.end());
    }
    names.push_back(name);
  };
  if (token == 0x32) {
    for (std::string_view name : {"x", "y", "t", "r"}) add(name, 0);
    names.push_back({0xC1});  // θ
    for (int i = 1; i <= 9; ++i) add("Q", i), add("QI", i);
  } else if (token == 0x3B) {
    for (int i = 1; i <= 99; ++i) add("y", i), add("xt", i), add("yt", i), add("r", i);
    for (int i = 1; i <= 9; ++i) add("Q'", i);
  } else {
    for (std::string_view name : {"a", "b", "corr", "n", "PRegC", "RegEq", "Sx", "Sy", "Ans"}) add(name, 0);
    const Codes greek[] = {{0xC7, 'x'}, {0xC7, 'y'}, {0xC6, 'x'}, {0xC6, 'x', 0x12}, {0xC6, 'x', 'y'},
                           {0xC6, 'y'}, {0xC6, 'y', 0x12}, {0xCB}, {0xCC}};
    names.insert(names.end(), std::begin(greek), std::end(greek));
  }
  return names;
}

// For a name or system variable, bytes holds the whole sequence, operands included, so LexOne can
// copy it out as it is. Labels are the exception: LexOne adds their operands itself.
struct Lexeme {
  Codes bytes;
  std::uint8_t flags = 0;
};

// Every fixed text the tokenizer knows, and the bytes it stands for.
const std::map<std::string, Lexeme, std::less<>>& Lexicon() {
  // Built on first use and not changed afterwards, so the pointers MatchLexeme hands out stay
  // valid. emplace leaves an existing entry alone, so when two sources give the same text, the one
  // added earlier wins.
  static const std::map<std::string, Lexeme, std::less<>> lexicon = [] {
    std::map<std::string, Lexeme, std::less<>> map;
    // LexOne is given text without leading spaces, so a key such as " or " could never match; it
    // is stored as "or".
    auto trimmed = [](std::string_view text) {
      while (text.starts_with(' ')) text.remove_prefix(1);
      while (text.ends_with(' ')) text.remove_suffix(1);
      return std::string(text);
    };
    for (int code = 0; code < 256; ++code) {
      if (!OneByte[code].text.empty()) map.emplace(trimmed(OneByte[code].text), Lexeme{{std::uint8_t(code)}, OneByte[code].flags});
    }
    // These two have no text in the table because a label follows them, so they are added by hand.
    map.emplace("Lbl", Lexeme{{LabelToken}, 0});
    map.emplace("Goto", Lexeme{{GotoToken}, 0});
    map.emplace("\u2212", Lexeme{{MinusToken}, 0});  // always a subtraction, wherever it stands
    for (std::size_t i = 0; i < std::size(System); ++i) map.emplace(System[i], Lexeme{{SystemPrefix, std::uint8_t(i)}, V});
    for (std::uint8_t token : {0x32, 0x3B, 0x3C}) {
      for (const Codes& name : CountedNames(token)) {
        // The bytes are token, length, name: "Q1" becomes 32h 02h 51h 31h.
        Lexeme lexeme{{token, std::uint8_t(name.size())}, V};
        lexeme.bytes.insert(lexeme.bytes.end(), name.begin(), name.end());
        map.emplace(Ti85Text(name), lexeme);
      }
    }
    // This has to come last, since it copies the bytes and flags of entries the loops above have
    // put in.
    for (const AsciiSpelling& spelling : Ascii) {
      auto found = map.find(spelling.shown);
      if (found != map.end()) map.emplace(std::string(spelling.ascii), found->second);
    }
    return map;
  }();
  return lexicon;
}

// Counted in bytes, like all lengths here. It caps the first length MatchLexeme tries, so a long
// line costs no extra lookups.
std::size_t LongestLexeme() {
  static const std::size_t longest = [] {
    std::size_t most = 0;
    for (const auto& [text, lexeme] : Lexicon()) most = std::max(most, text.size());
    return most;
  }();
  return longest;
}

// The length of the UTF-8 character at the start of text (1 for a stray byte).
std::size_t CharLength(std::string_view text) {
  // Reads the first byte, so text must not be empty. A character cut short by the end of text
  // yields only the bytes that are left.
  unsigned char lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size());
}

// The length of the character at the start of text when it can be part of
// a variable name (letters, digits, accented and Greek letters but π and
// Σ), else 0.
std::size_t NameCharLength(std::string_view text) {
  if (text.empty()) return 0;
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c < 0x80) return std::isalnum(c) ? 1 : 0;
  std::size_t length = CharLength(text);
  // Only this one character is offered, so a match can't reach into the text behind it.
  std::optional<Ti85CharMatch> match = MatchTi85Char(text.substr(0, length));
  if (!match || match->length != length) return 0;
  return Ti85NameLetter(match->code) ? length : 0;
}

// Steps back over UTF-8 continuation bytes (10xxxxxx) to find where the last character starts,
// then tests that character.
bool EndsWithNameChar(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return NameCharLength(text.substr(start)) == text.size() - start;
}

// In bytes, and 0 when text doesn't start with a name character. Digits count, so a caller that
// doesn't want a word to start with one has to check that itself.
std::size_t WordLength(std::string_view text) {
  std::size_t at = 0;
  while (std::size_t length = NameCharLength(text.substr(at))) at += length;
  return at;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The longest fixed text at the start of text that does not end inside a
// word ("sin" is not read out of "sinx").
std::optional<std::pair<std::size_t, const Lexeme*>> MatchLexeme(std::string_view text) {
  const auto& lexicon = Lexicon();
  // Going from long to short makes "sin⁻¹" win over "sin".
  for (std::size_t length = std::min(text.size(), LongestLexeme()); length > 0; --length) {
    auto found = lexicon.find(text.substr(0, length));
    if (found == lexicon.end()) continue;
    // A rejected text doesn't end the search; shorter ones are still tried. Digits count as name
    // characters too, so "Q1" is not taken out of "Q100", which ends up as a user name. Texts
    // ending in a symbol, such as "+", need no such boundary.
    if (EndsWithNameChar(found->first) && NameCharLength(text.substr(length))) continue;
    return std::make_pair(length, &found->second);
  }
  return std::nullopt;
}

// The length of a number literal at the start of text: digits and points,
// then an exponent mark (ᴇ, or E before a digit or a sign), a sign and
// digits. Its codes go to *codes.
std::size_t NumberLength(std::string_view text, Codes* codes) {
  // codes is appended to, not cleared, and stays untouched when the result is 0.
  std::size_t at = 0;
  if (text.empty() || !(IsDigit(text[0]) || (text[0] == '.' && text.size() > 1 && IsDigit(text[1])))) return 0;
  while (at < text.size() && (IsDigit(text[at]) || text[at] == '.')) codes->push_back(std::uint8_t(text[at++]));
  std::string_view rest = text.substr(at);
  auto signedDigitsFollow = [](std::string_view after) {
    if (after.starts_with("-")) after.remove_prefix(1);
    else if (after.starts_with("\u207B")) after.remove_prefix(3);
    return !after.empty() && IsDigit(after[0]);
  };
  // A plain E counts only with digits behind it, so "2Ex" is the number 2 followed by the name Ex.
  // The small capital ᴇ can't be part of a name and is taken without that test. The value is the
  // mark's size in bytes.
  std::size_t mark = rest.starts_with("\u1D07") ? 3 : rest.starts_with("E") && signedDigitsFollow(rest.substr(1)) ? 1 : 0;
  if (!mark) return at;
  codes->push_back(ExponentChar);
  at += mark;
  if (text.substr(at).starts_with("-")) at += 1, codes->push_back(NegativeChar);
  else if (text.substr(at).starts_with("\u207B")) at += 3, codes->push_back(NegativeChar);
  while (at < text.size() && IsDigit(text[at])) codes->push_back(std::uint8_t(text[at++]));
  return at;
}

// An empty problem means success. Both length and problemAt are byte counts from the start of the
// text passed to LexOne, not from the start of the line.
struct Lexed {
  Codes bytes;
  std::size_t length = 0;  // of text taken
  bool operand = false;
  std::string problem;
  std::size_t problemAt = 0;  // offset into the text
};

Lexed Problem(std::string text, std::size_t at) {
  Lexed lexed;
  lexed.problem = std::move(text);
  lexed.problemAt = at;
  return lexed;
}

// A user variable's name token: 33h + length - 1, then the codes.
std::optional<Codes> UserName(std::string_view name, std::string* why) {
  // Going through Ti85Codes means escapes such as "\x41" work in names, and the limit of 8 applies
  // to codes, not to bytes of text. why is written only on failure.
  std::optional<Codes> codes = Ti85Codes(name);
  if (!codes || codes->empty() || codes->size() > MaxName) {
    *why = !codes ? "a name holds a character the TI-85 doesn't have"
                  : codes->empty() ? "an empty name" : "a name longer than 8 characters";
    return std::nullopt;
  }
  codes->insert(codes->begin(), std::uint8_t(UserName1 - 1 + codes->size()));
  return codes;
}

// Takes the whole first UTF-8 character, so a message never shows half of one. text must not be
// empty.
std::string Quoted(std::string_view text) {
  std::size_t length = CharLength(text);
  return "\"" + std::string(text.substr(0, length)) + "\"";
}

// One token (or one number, string or name with its operand) at the start of
// text, which has no leading space. afterOperand: the token before ends a
// value.
Lexed LexOne(std::string_view text, bool afterOperand) {
  // The order of the tests matters: quotes and backquotes claim their content before any token is
  // looked for, "-" is settled by context, conversions come before plain names, and a bare word is
  // a user name only once nothing else fits.
  Lexed lexed;
  if (text[0] == '"') {
    // Without a closing quote the string runs to the end of text, which is the end of the line
    // when Tokenize calls.
    std::size_t close = text.find('"', 1);
    std::string_view content = text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    std::size_t bad = 0;
    std::optional<Codes> codes = Ti85Codes(content, &bad);
    // bad counts from after the opening quote, hence the added 1.
    if (!codes) return Problem("the TI-85 has no character " + Quoted(content.substr(bad)), 1 + bad);
    if (std::find(codes->begin(), codes->end(), 0) != codes->end()) {
      return Problem("a string in a program can't hold the code 00h, which ends it", 1 + content.find("\\x00"));
    }
    lexed.bytes.push_back(StringToken);
    lexed.bytes.insert(lexed.bytes.end(), codes->begin(), codes->end());
    lexed.bytes.push_back(0);
    lexed.length = close == std::string_view::npos ? text.size() : close + 1;
    lexed.operand = true;
    return lexed;
  }
  // Backquotes force a user name even where the text is also a token: `sin` gives 35h 73h 69h 6Eh,
  // not the function.
  if (text[0] == '`') {
    std::size_t close = text.find('`', 1);
    if (close == std::string_view::npos) return Problem("a name in backquotes is not closed", 0);
    std::string why;
    std::optional<Codes> name = UserName(text.substr(1, close - 1), &why);
    if (!name) return Problem(why, 1);
    return Lexed{*name, close + 1, true, {}, 0};
  }
  // "->" is left for the lexicon, where it is the ASCII spelling of →.
  if (text[0] == '-' && !text.starts_with("->")) {
    return Lexed{{afterOperand ? MinusToken : NegateToken}, 1, false, {}, 0};
  }

  // A unit conversion: two names around ▶, where neither the whole nor ▶ and
  // what follows are a token of their own (li▶vc is one token; A▶Pol is A,
  // then ▶Pol).
  auto match = MatchLexeme(text);
  // Outside backquotes a name can't start with a digit, so "2x" is the number 2 followed by x.
  std::size_t word = IsDigit(text[0]) ? 0 : WordLength(text);
  // A match longer than the word already includes the ▶, as "li▶vc" does, and is kept whole.
  // Otherwise "ft▶m" gives 3Eh, then 34h 66h 74h and 33h 6Dh, each unit in the form of a user
  // name.
  if (word && (!match || match->first <= word) && text.substr(word).starts_with("\u25B6")) {
    // 3 is the size of ▶ in UTF-8.
    std::string_view second = text.substr(word + 3);
    std::size_t secondWord = WordLength(second);
    if (secondWord && !IsDigit(second[0]) && !MatchLexeme(text.substr(word))) {
      std::string why;
      std::optional<Codes> from = UserName(text.substr(0, word), &why);
      std::optional<Codes> to = UserName(second.substr(0, secondWord), &why);
      if (!from || !to) return Problem(why, 0);
      lexed.bytes.push_back(ConversionToken);
      lexed.bytes.insert(lexed.bytes.end(), from->begin(), from->end());
      lexed.bytes.insert(lexed.bytes.end(), to->begin(), to->end());
      lexed.length = word + 3 + secondWord;
      lexed.operand = true;
      return lexed;
    }
  }

  Codes number;
  std::size_t numberLength = NumberLength(text, &number);
  // The longer reading wins and a tie goes to the token: "10^" is one token although "10" is also
  // a number, while "10+" starts with the number.
  if (match && match->first >= numberLength) {
    lexed.bytes = match->second->bytes;
    lexed.length = match->first;
    lexed.operand = match->second->flags & Operand;
    if (lexed.bytes[0] == LabelToken || lexed.bytes[0] == GotoToken) {
      // The two bytes take the place Detokenize skips after a Goto, so "Goto A" becomes E1h 00h
      // 00h 41h 00h, and "Lbl A" just E0h 41h 00h.
      if (lexed.bytes[0] == GotoToken) lexed.bytes.insert(lexed.bytes.end(), {0, 0});  // not yet resolved
      std::size_t at = lexed.length;
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      std::size_t label = WordLength(text.substr(at));
      // WordLength accepts only characters that have a code, which is why the result is used
      // without testing for none.
      std::optional<Codes> codes = Ti85Codes(text.substr(at, label));
      if (codes->size() > MaxName) return Problem("a label longer than 8 characters", at);
      lexed.bytes.insert(lexed.bytes.end(), codes->begin(), codes->end());
      lexed.bytes.push_back(0);
      // With no label the spaces behind the word are not taken, but the closing 00h is still
      // written.
      lexed.length = label ? at + label : lexed.length;
    }
    return lexed;
  }
  // Stored as characters closed by 00h, not as a packed real: "3.5" becomes 44h 33h 2Eh 35h 00h.
  if (numberLength) {
    lexed.bytes.push_back(NumberToken);
    lexed.bytes.insert(lexed.bytes.end(), number.begin(), number.end());
    lexed.bytes.push_back(0);
    return Lexed{lexed.bytes, numberLength, true, {}, 0};
  }
  // Whatever word is left is a user name. "sinx" arrives here because MatchLexeme refuses "sin" in
  // front of a name character.
  if (word) {
    std::string why;
    std::optional<Codes> name = UserName(text.substr(0, word), &why);
    if (!name) return Problem(why, 0);
    return Lexed{*name, word, true, {}, 0};
  }
  return Problem("can't read " + Quoted(text), 0);
}

// One token read back as text.
struct Piece {
  std::string text;
  Codes bytes;
  std::uint8_t flags = 0;
  bool newline = false;
};

std::string Hex(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02Xh", byte);
  return text;
}

// A string literal's characters, which end at the next double quote: one
// inside is written as an escape.
std::string LiteralText(const Codes& codes) {
  // Working byte by byte is enough, since a double quote never occurs inside a multi-byte UTF-8
  // character.
  std::string text;
  for (char c : Ti85EscapedText(codes)) text += c == '"' ? std::string("\\x22") : std::string(1, c);
  return text;
}

std::string ByteOffset(std::size_t at) { return " at byte " + std::to_string(at); }

// Whether a piece's text, followed by next (or nothing), reads back as the
// piece's own bytes.
bool ReadsBack(const Piece& piece, std::string_view next, bool afterOperand) {
  std::string text = piece.text;
  text += next;
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  Lexed lexed = LexOne(std::string_view(text).substr(start), afterOperand);
  // The length test makes sure that nothing of next was swallowed. Name A before name B fails, as
  // "AB" reads as one name; the number 2 before x passes, as "2x" still splits after the 2.
  return lexed.problem.empty() && lexed.bytes == piece.bytes && start + lexed.length <= piece.text.size();
}

}  // namespace

std::string_view OneByteTokenText(std::uint8_t code) { return OneByte[code].text; }

std::string_view SystemTokenText(std::uint8_t index) {
  // Indexes from 36h on are past the table and give an empty text, which Detokenize reports as an
  // unknown token.
  return index < std::size(System) ? System[index] : std::string_view();
}

std::span<const AsciiSpelling> AsciiSpellings() { return Ascii; }

Detokenized Detokenize(std::span<const std::uint8_t> tokens) {
  // Works in two passes, since the spacing after a token depends on the one behind it. Errors can
  // arise only in the first pass, before any text is added to the result.
  Detokenized result;
  auto fail = [&result](std::string problem) {
    result.problem = std::move(problem);
    return result;
  };
  std::vector<Piece> pieces;
  bool afterOperand = false;
  for (std::size_t at = 0; at < tokens.size();) {
    const std::size_t start = at;
    const std::uint8_t code = tokens[at++];
    // Counts the bytes after the token's code; each branch checks it before reading operands and
    // moves at past them.
    std::size_t left = tokens.size() - at;
    Piece piece;
    // The codes up to a 00h that closes them, or none when it is missing.
    auto untilNul = [&]() -> std::optional<Codes> {
      auto nul = std::find(tokens.begin() + std::ptrdiff_t(at), tokens.end(), 0);
      if (nul == tokens.end()) return std::nullopt;
      Codes codes(tokens.begin() + std::ptrdiff_t(at), nul);
      at += codes.size() + 1;
      return codes;
    };
    if (code == NewlineToken) {
      piece.newline = true;
    } else if (code == LockToken && left == 0) {
      result.locked = true;
      break;
    } else if (code == StringToken || code == NumberToken) {
      std::optional<Codes> codes = untilNul();
      if (!codes) return fail(std::string(code == StringToken ? "a string" : "a number") + ByteOffset(start) + " is cut off by the end");
      piece.text = code == StringToken ? "\"" + LiteralText(*codes) + "\"" : Ti85Text(*codes);
      piece.flags = Operand;
    } else if (code >= UserName1 && code <= UserName8) {
      std::size_t length = code - UserName1 + 1;
      if (left < length) return fail("a name" + ByteOffset(start) + " is cut off by the end");
      piece.text = Ti85EscapedText(tokens.subspan(at, length));
      at += length;
      piece.flags = Operand;
    } else if (IsCountedName(code)) {
      // The first test guards both the read of the length byte and the subtraction, which would
      // wrap at 0.
      if (left < 1 || left - 1 < tokens[at]) return fail("a name" + ByteOffset(start) + " is cut off by the end");
      piece.text = Ti85EscapedText(tokens.subspan(at + 1, tokens[at]));
      at += 1 + tokens[at];
      piece.flags = Operand;
    } else if (code == SystemPrefix) {
      if (left < 1) return fail("the token 3Dh" + ByteOffset(start) + " is cut off by the end");
      piece.text = SystemTokenText(tokens[at]);
      if (piece.text.empty()) return fail("unknown token 3Dh " + Hex(tokens[at]) + ByteOffset(start));
      ++at;
      piece.flags = Operand;
    } else if (code == ConversionToken) {
      std::string units[2];
      for (std::string& unit : units) {
        // Each name's length byte is either a name token (33h-3Ah) or a plain count.
        std::uint8_t lengthByte = at < tokens.size() ? tokens[at] : 0;
        // 34h and a plain 02h both mean two characters. LexOne writes the 33h-3Ah form.
        std::size_t length = lengthByte >= UserName1 && lengthByte <= UserName8 ? lengthByte - UserName1 + 1 : lengthByte;
        if (at >= tokens.size() || tokens.size() - at - 1 < length) {
          return fail("a unit conversion" + ByteOffset(start) + " is cut off by the end");
        }
        unit = Ti85EscapedText(tokens.subspan(at + 1, length));
        at += 1 + length;
      }
      piece.text = units[0] + "\u25B6" + units[1];
      piece.flags = Operand;
    } else if (code == LabelToken || code == GotoToken) {
      if (code == GotoToken) {
        if (left < 2) return fail("a Goto" + ByteOffset(start) + " is cut off by the end");
        at += 2;  // where the calculator keeps the label's place once it has found it
      }
      std::optional<Codes> label = untilNul();
      if (!label) return fail(std::string(code == LabelToken ? "a Lbl" : "a Goto") + ByteOffset(start) + " is cut off by the end");
      piece.text = std::string(code == LabelToken ? "Lbl " : "Goto ") + Ti85EscapedText(*label);
    } else if (!OneByte[code].text.empty()) {
      piece.text = OneByte[code].text;
      piece.flags = OneByte[code].flags;
      // afterOperand still describes the token before this one here; it is updated at the end of
      // the loop.
      if (code == MinusToken && !afterOperand) piece.text = "\u2212";  // a "-" here would read as negation
    } else {
      return fail("unknown token " + Hex(code) + ByteOffset(start));
    }
    piece.bytes.assign(tokens.begin() + std::ptrdiff_t(start), tokens.begin() + std::ptrdiff_t(at));
    // Needs piece.bytes, so it follows the assignment above. A user name Q1, stored as 34h 51h
    // 31h, would read back as the built-in 32h 02h 51h 31h and therefore gets backquotes.
    if (code >= UserName1 && code <= UserName8 && !ReadsBack(piece, "", false)) piece.text = "`" + piece.text + "`";
    afterOperand = piece.flags & Operand;
    if (piece.newline) afterOperand = false;
    pieces.push_back(std::move(piece));
  }

  // Join the pieces, with a space after commands that take an argument and
  // wherever two texts would otherwise run together into something else.
  std::string line;
  // The second pass replays the context from the start, since ReadsBack needs the state before
  // each piece.
  afterOperand = false;
  // Trims the ends of the line, so a text like " or " that begins or ends one leaves no stray
  // space. Spaces inside a string survive, as its closing quote follows them.
  auto endLine = [&]() {
    while (line.ends_with(' ')) line.pop_back();
    std::size_t start = line.find_first_not_of(' ');
    result.text += start == std::string::npos ? std::string() : line.substr(start);
    line.clear();
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.newline) {
      endLine();
      result.text += '\n';
      afterOperand = false;
      continue;
    }
    line += piece.text;
    bool lineGoesOn = i + 1 < pieces.size() && !pieces[i + 1].newline;
    // Besides commands, this separates symbols that would merge: "-" directly before ">" would
    // read as →. afterOperand must still be the state before this piece, so it changes only on the
    // next line.
    if (lineGoesOn && ((piece.flags & SpaceAfter) || !ReadsBack(piece, pieces[i + 1].text, afterOperand))) line += ' ';
    afterOperand = piece.flags & Operand;
  }
  endLine();
  return result;
}

Tokenized Tokenize(std::string_view text) {
  Tokenized result;
  // Only one is dropped: "A\nB\n" gives a single line break token, and a blank line at the end is
  // still kept.
  if (text.ends_with('\n')) text.remove_suffix(1);  // a text file's last line ends in a newline
  int lineNumber = 1;
  while (true) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Starts afresh on every line, so a "-" at the start of a line is a negation.
    bool afterOperand = false;
    for (std::size_t at = 0; at < line.size();) {
      // Spaces between tokens produce nothing; those inside a string are consumed by LexOne along
      // with it.
      if (line[at] == ' ' || line[at] == '\t') {
        ++at;
        continue;
      }
      Lexed lexed = LexOne(line.substr(at), afterOperand);
      if (!lexed.problem.empty()) {
        std::string_view before = line.substr(0, at + lexed.problemAt);
        result.problem = lexed.problem;
        result.line = lineNumber;
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes: a problem right
        // after a leading θ is in column 2, although it is at byte offset 2.
        result.column = 1 + int(std::count_if(before.begin(), before.end(), [](char c) {
                          return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
                        }));
        // The first problem ends the run, and the tokens gathered so far are dropped so that no
        // partial program is returned.
        result.tokens.clear();
        return result;
      }
      result.tokens.insert(result.tokens.end(), lexed.bytes.begin(), lexed.bytes.end());
      afterOperand = lexed.operand;
      // A successful Lexed always takes at least one byte, so the loop moves forward.
      at += lexed.length;
    }
    if (end == std::string_view::npos) break;
    // Reached only when another line follows, so line breaks separate lines and none is added
    // after the last.
    result.tokens.push_back(NewlineToken);
    text.remove_prefix(end + 1);
    ++lineNumber;
  }
  return result;
}
