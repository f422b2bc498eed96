/*
 * Turns a real between its ten stored bytes, the Ti85Real struct and decimal text. DecodeReal and
 * EncodeReal only move bits, so nibbles above 9 and unusual flags pass through them unchanged.
 * ParseReal and FormatReal both work on a digit vector with the point after its first digit, and
 * share RoundHalfUp, which may raise the exponent. For that reason each of them looks at the
 * exponent's range after rounding.
 */
#include "ti85_vars/ti85_real.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

constexpr int ExponentBias = 0xFC00;
constexpr int MaxExponent = MaxRealExponent;
constexpr std::string_view NegativeSign = "\u207B";  // the calculator's raised minus
constexpr std::string_view ExponentMark = "\u1D07";  // its small capital E

// Leaves text untouched when the prefix isn't there, so calls can be chained with || to try
// several spellings.
bool Consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool ConsumeSign(std::string_view& text) {
  return Consume(text, "-") || Consume(text, NegativeSign) || Consume(text, "\u2212");
}

// Keeps the first `keep` digits, rounded half up on the digit after them; a
// carry out of the first digit makes it 1 and adds one to the exponent.
void RoundHalfUp(std::vector<std::uint8_t>& digits, std::size_t keep, long& exponent) {
  // The deciding digit is read before resize drops it. Digits 9,9,6 with keep 2 turn into 0,0 with
  // a carry left over, then 1,0 and an exponent one higher.
  bool roundUp = digits.size() > keep && digits[keep] >= 5;
  digits.resize(keep, 0);
  for (std::size_t i = keep; roundUp && i-- > 0;) {
    roundUp = ++digits[i] == 10;
    if (roundUp) digits[i] = 0;
  }
  if (roundUp) {
    digits.insert(digits.begin(), 1);
    digits.pop_back();
    ++exponent;
  }
}

}  // namespace

bool Ti85Real::valid() const {
  return std::all_of(digits.begin(), digits.end(), [](std::uint8_t d) { return d <= 9; });
}

bool Ti85Real::zero() const {
  return std::all_of(digits.begin(), digits.end(), [](std::uint8_t d) { return d == 0; });
}

std::optional<Ti85Real> DecodeReal(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < RealSize) return std::nullopt;
  Ti85Real real;
  real.flags = bytes[0];
  // Low byte first: 00h FCh is exponent 0, 01h FCh is 1 and FFh FBh is -1.
  real.exponent = (bytes[1] | bytes[2] << 8) - ExponentBias;
  for (int i = 0; i < RealDigits; ++i) {
    std::uint8_t pair = bytes[3 + i / 2];
    real.digits[i] = i % 2 ? pair & 0x0F : pair >> 4;
  }
  return real;
}

std::array<std::uint8_t, RealSize> EncodeReal(const Ti85Real& real) {
  std::array<std::uint8_t, RealSize> bytes{};
  std::uint16_t word = std::uint16_t(real.exponent + ExponentBias);
  bytes[0] = real.flags;
  bytes[1] = std::uint8_t(word & 0xFF);
  bytes[2] = std::uint8_t(word >> 8);
  // Even digits go to the high nibble. OR-ing them in relies on the array starting as zeros and on
  // digits no larger than 0Fh.
  for (int i = 0; i < RealDigits; ++i) bytes[3 + i / 2] |= std::uint8_t(real.digits[i] << (i % 2 ? 0 : 4));
  return bytes;
}

std::optional<Ti85Real> ParseReal(std::string_view text) {
  Ti85Real real;
  if (ConsumeSign(text)) real.flags = 0x80;

  // The significant digits, and where the point falls among them.
  std::vector<std::uint8_t> digits;
  // Goes negative for zeros right after the point: ".0025" ends at -2, which gives exponent -3,
  // while "120" ends at 3 and gives 2.
  int pointAfter = 0;  // digits before the point, leading zeros not counted
  bool seenPoint = false, seenDigit = false;
  while (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || (text[0] == '.' && !seenPoint))) {
    char c = text[0];
    text.remove_prefix(1);
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    seenDigit = true;
    if (digits.empty() && c == '0') {
      if (seenPoint) --pointAfter;
      continue;
    }
    digits.push_back(std::uint8_t(c - '0'));
    if (!seenPoint) ++pointAfter;
  }
  if (!seenDigit) return std::nullopt;

  long power = 0;
  if (Consume(text, "E") || Consume(text, "e") || Consume(text, ExponentMark)) {
    bool minus = ConsumeSign(text) ? true : (Consume(text, "+"), false);
    // The six-character limit keeps power far from overflow, whatever the width of long.
    if (text.empty() || text.size() > 6) return std::nullopt;
    for (char c : text) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
      power = power * 10 + (c - '0');
    }
    if (minus) power = -power;
    text = {};
  }
  if (!text.empty()) return std::nullopt;
  // A fresh value is returned, so "-0" loses its sign and the exponent of "0E5000" is never
  // range-checked.
  if (digits.empty()) return Ti85Real{};  // zero: positive, exponent 0

  long exponent = pointAfter - 1 + power;
  // Rounding also pads short input with zeros to exactly 14 digits, which the copy below needs.
  RoundHalfUp(digits, RealDigits, exponent);
  if (exponent > MaxExponent || exponent < -MaxExponent) return std::nullopt;
  real.exponent = int(exponent);
  std::copy(digits.begin(), digits.end(), real.digits.begin());
  return real;
}

std::string FormatReal(const Ti85Real& real, int digits) {
  if (real.undefined()) return "undefined";
  if (!real.valid()) return "?";
  // Past this point some digit is not zero, which is what lets the loop that strips leading zeros
  // end.
  if (real.zero()) return "0";
  digits = std::clamp(digits, 1, RealDigits);

  // Leading zeros of an unnormalised mantissa move into the exponent.
  std::vector<std::uint8_t> mantissa(real.digits.begin(), real.digits.end());
  long exponent = real.exponent;
  while (mantissa.front() == 0) {
    mantissa.erase(mantissa.begin());
    mantissa.push_back(0);
    --exponent;
  }
  const long stored = exponent;
  RoundHalfUp(mantissa, std::size_t(digits), exponent);
  if (exponent > MaxExponent && stored <= MaxExponent) {  // 9.99999999999999E999 rounded: show the largest value instead
    mantissa.assign(digits, 9);
    exponent = MaxExponent;
  }
  while (mantissa.size() > 1 && mantissa.back() == 0) mantissa.pop_back();

  std::string text = real.negative() ? std::string(NegativeSign) : std::string();
  // Trailing zeros were stripped above, so places beyond the mantissa read as 0: digits 1,2 with
  // exponent 3 give "1200".
  auto digitText = [&](std::size_t i) { return i < mantissa.size() ? char('0' + mantissa[i]) : '0'; };
  if (exponent >= -3 && exponent <= 11) {
    if (exponent < 0) {
      text += '.';
      // Exponent -3 puts two zeros after the point: digits 2,5 give ".0025".
      text.append(std::size_t(-exponent - 1), '0');
      for (std::uint8_t d : mantissa) text += char('0' + d);
    } else {
      for (long i = 0; i <= exponent; ++i) text += digitText(std::size_t(i));
      if (mantissa.size() > std::size_t(exponent + 1)) {
        text += '.';
        for (std::size_t i = std::size_t(exponent + 1); i < mantissa.size(); ++i) text += digitText(i);
      }
    }
    return text;
  }
  text += digitText(0);
  if (mantissa.size() > 1) {
    text += '.';
    for (std::size_t i = 1; i < mantissa.size(); ++i) text += digitText(i);
  }
  text += ExponentMark;
  if (exponent < 0) text += NegativeSign;
  text += std::to_string(std::labs(exponent));
  return text;
}
