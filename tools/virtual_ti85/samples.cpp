/*
 * Builds variables as raw bytes and lays them out as a memory image. TiReal makes the 10-byte
 * number that the numeric variables, the window settings and Ans are composed of; Append and Word
 * join such pieces behind their counts or sizes. SampleVariables returns the finished list, which
 * MemoryBackup can pack into one address space and SampleCycle can split into jobs. No state is
 * kept between calls.
 */
#include "tools/virtual_ti85/samples.h"

#include <cmath>

// Gives 10 bytes: flags, exponent low byte first, then seven bytes of two digits each. For -3 that
// is 80 00 FC 30 and six zero bytes. The digits must be plain '0' to '9', since nothing checks
// them; those after the 14th are dropped.
CalcBytes TiReal(bool negative, int exponent, const std::string& digits, bool complexHalf) {
  CalcBytes r;
  r.push_back(std::uint8_t((negative ? 0x80 : 0) | (complexHalf ? 0x01 : 0)));
  const std::uint16_t e = std::uint16_t(0xFC00 + exponent);
  r.push_back(std::uint8_t(e & 0xFF));
  r.push_back(std::uint8_t(e >> 8));
  for (int i = 0; i < 14; i += 2) {
    auto digit = [&](int k) { return k < int(digits.size()) ? std::uint8_t(digits[std::size_t(k)] - '0') : 0; };
    r.push_back(std::uint8_t(digit(i) << 4 | digit(i + 1)));
  }
  return r;
}

namespace {
void Append(CalcBytes& out, const CalcBytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Word(CalcBytes& out, std::size_t v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t((v >> 8) & 0xFF));
}
// Only for -9 to 9: the exponent stays 0, so 12 would come out as 1.2.
CalcBytes Small(int n) { return TiReal(n < 0, 0, std::to_string(n < 0 ? -n : n)); }

// A sine curve over axes, 128x63.
CalcBytes SinePicture() {
  CalcBytes pic;
  Word(pic, 1008);
  CalcBytes bits(1008, 0);
  auto set = [&](int x, int y) {
    // Points outside the picture are ignored. Pixel (63, 31) is byte 31 * 16 + 7 = 503, mask 01h.
    if (x >= 0 && x < 128 && y >= 0 && y < 63) bits[std::size_t(y * 16 + x / 8)] |= std::uint8_t(0x80 >> (x % 8));
  };
  for (int x = 0; x < 128; ++x) set(x, 31);
  for (int y = 0; y < 63; ++y) set(63, y);
  for (int x = 0; x < 128; x += 8) set(x, 30), set(x, 32);
  int previous = -1;
  for (int x = 0; x < 128; ++x) {
    // Rows count downwards, hence the minus. The curve repeats every 64 columns and stays within
    // rows 6 to 56, so -1 can mark "no previous column".
    const int y = 31 - int(std::lround(25.0 * std::sin((x - 63) * 3.14159265358979 / 32.0)));
    // Fills the rows between neighbouring columns, or the steep parts would show gaps.
    if (previous >= 0)
      for (int k = std::min(previous, y); k <= std::max(previous, y); ++k) set(x, k);
    set(x, y);
    previous = y;
  }
  Append(pic, bits);
  return pic;
}
}  // namespace

std::vector<CalcVariable> SampleVariables() {
  std::vector<CalcVariable> v;
  v.push_back(MakeVariable(0x00, "X", TiReal(false, 0, "31415926535898")));

  CalcBytes complex = TiReal(false, 0, "1", true);
  Append(complex, TiReal(true, 0, "25", true));  // 1-2.5i
  v.push_back(MakeVariable(0x01, "Z", complex));

  CalcBytes vector = {0x01, 3};
  for (int n : {1, 2, 3}) Append(vector, Small(n));
  v.push_back(MakeVariable(0x02, "V", vector));

  CalcBytes list;
  // The count must match the reals appended below.
  Word(list, 4);
  Append(list, Small(5));
  Append(list, TiReal(false, -1, "25"));  // 0.25
  Append(list, Small(-3));
  Append(list, TiReal(false, 3, "1024"));  // 1024
  v.push_back(MakeVariable(0x04, "L1", list));

  CalcBytes matrix = {2, 2};  // columns, rows; elements row by row
  for (int n : {1, 2, 3, 4}) Append(matrix, Small(n));
  v.push_back(MakeVariable(0x06, "M", matrix));

  const std::string text = "HELLO, TI-85";
  CalcBytes str;
  Word(str, text.size());
  str.insert(str.end(), text.begin(), text.end());
  v.push_back(MakeVariable(0x0C, "S", str));

  // Never run since it was typed in: plain text, lines ending in D6h.
  CalcBytes body = {0x00};
  for (const char* line : {"ClLCD", "Disp \"HELLO, WORLD\"", "Disp 6*7"}) {
    body.insert(body.end(), line, line + std::char_traits<char>::length(line));
    body.push_back(0xD6);
  }
  // The last line goes without its D6h, and this must happen before the size is taken: 35 bytes
  // here, the leading zero included.
  body.pop_back();
  CalcBytes program;
  Word(program, body.size());
  Append(program, body);
  v.push_back(MakeVariable(0x12, "HELLO", program));

  v.push_back(MakeVariable(0x11, "PIC1", SinePicture()));
  return v;
}

std::string MemoryBytesProblem(std::size_t bytes) {
  if (bytes <= MaxMemoryBytes) return {};
  return "at most " + std::to_string(MaxMemoryBytes) +
         " bytes: a TI-85's variables and their table fit between 8BF7h and FA6Fh, with the last answer Ans";
}

std::optional<CalcBackup> MemoryBackup(const std::vector<CalcVariable>& variables) {
  // System area: mode settings, window variables and scratch, mostly zero.
  CalcBytes system(0x08B1, 0);
  const std::uint8_t modes[] = {0x00, 0x0C, 0x00, 0x01, 0x8B, 0x00, 0x2F, 0x22, 0x04, 0x40};
  for (std::size_t i = 0; i < sizeof modes; ++i) system[0x10 + i] = modes[i];
  const CalcBytes window[] = {TiReal(true, 1, "1"), TiReal(false, 1, "1"), TiReal(false, 0, "1"),
                              TiReal(true, 1, "1"), TiReal(false, 1, "1"), TiReal(false, 0, "1")};
  std::size_t at = 0x100;
  for (const CalcBytes& r : window) {
    for (std::size_t i = 0; i < r.size(); ++i) system[at + i] = r[i];
    at += r.size();
  }
  // User data: each variable's data where the table says it is, after the
  // last answer the calculator keeps for itself.
  CalcBytes user;
  CalcBytes table;
  std::vector<CalcVariable> memory = {MakeVariable(0x00, "Ans", TiReal(false, 1, "42"))};
  memory.insert(memory.end(), variables.begin(), variables.end());
  for (const CalcVariable& v : memory) {
    // Taken before the data is appended, so it is where this variable starts: Ans at 8BF7h, the
    // next at 8C01h.
    const std::size_t address = UserDataAddress + user.size();
    Append(user, v.data);
    const std::string name = v.name();
    table.push_back(v.type());
    // Word keeps only 16 bits; the check after the loop rejects a layout whose addresses would
    // have wrapped.
    Word(table, address);
    table.push_back(std::uint8_t(name.size()));
    table.insert(table.end(), name.begin(), name.end());
  }
  // Every address is 16 bits: no data may lie past FFFFh.
  if (UserDataAddress + user.size() > 0x10000 || table.size() > 0xFFFF) return std::nullopt;
  // The table of variables grows downwards in RAM: it is sent byte-reversed.
  CalcBytes reversed(table.rbegin(), table.rend());
  return MakeBackup(std::move(system), std::move(user), std::move(reversed), UserDataAddress);
}

std::vector<SendJob> SampleCycle(const std::vector<CalcVariable>& variables) {
  std::vector<SendJob> jobs;
  // An empty list leaves just the backup job, and a single variable gives no group.
  if (!variables.empty()) jobs.push_back(JobOf({variables.front()}));
  if (variables.size() > 1) jobs.push_back(JobOf(std::vector<CalcVariable>(variables.begin() + 1, variables.end())));
  SendJob backup;
  backup.label = "memory backup";
  // The job carries this flag and no bytes; MemoryBackup isn't called here.
  backup.heldBackup = true;
  jobs.push_back(std::move(backup));
  return jobs;
}
