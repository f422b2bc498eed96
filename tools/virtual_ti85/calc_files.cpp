/*
 * Turns variable files into send jobs, and received variables and backups into files. Loading
 * parses the bytes with ReadVarFile and copies the entries into calculator structures for JobOf;
 * saving builds a VarFile that is encoded in full before SaveFileSafely gets it. Both directions
 * report failure through why, which must point to a string. StoreFileName only works out a name,
 * so the caller joins it to a folder before writing.
 */
#include "tools/virtual_ti85/calc_files.h"

#include <cctype>

#include "platform/file_io.h"
#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/var_file.h"
#include "ti85_vars/var_types.h"
#include "tools/virtual_ti85/calculator.h"

std::optional<SendJob> JobFromFile(const std::string& path, std::string* why) {
  std::string reason;
  std::optional<Bytes> bytes = ReadFileCapped(path, VarFileMaxSize, &reason);
  if (!bytes) {
    *why = "cannot read " + path + ": " + reason;
    return std::nullopt;
  }
  VarFileCheck check = ReadVarFile(*bytes);
  if (!check.ok()) {
    *why = VarFileMessage(path, check);
    while (!why->empty() && why->back() == '\n') why->pop_back();
    return std::nullopt;
  }
  if (check.file.entries.empty()) {
    *why = path + " holds no variables";
    return std::nullopt;
  }
  if (check.file.backup) {
    const VarFileEntry& e = check.file.entries.front();
    CalcBackup b;
    b.header = e.header;
    // Missing parts stay empty and a fourth or later one is left out, since a CalcBackup holds
    // exactly three.
    for (std::size_t i = 0; i < 3 && i < e.parts.size(); ++i) b.parts[i] = e.parts[i];
    SendJob job = JobOf(std::move(b));
    job.label = "memory backup from " + path;
    return job;
  }
  std::vector<CalcVariable> vars;
  for (const VarFileEntry& e : check.file.entries) {
    CalcVariable v;
    v.header = e.header;
    if (!e.parts.empty()) v.data = e.parts.front();
    vars.push_back(std::move(v));
  }
  return JobOf(std::move(vars));
}

static bool Write(const std::string& path, const VarFile& file, std::string* why) {
  // why goes straight to the encoder, so only a failed save gets its message here.
  std::optional<Bytes> bytes = EncodeVarFile(file, why);
  if (!bytes) return false;
  std::string reason;
  if (!SaveFileSafely(path, *bytes, &reason)) {
    *why = "cannot write " + path + ": " + reason;
    return false;
  }
  return true;
}

bool WriteVariableFile(const std::string& path, const CalcVariable& variable, std::string* why) {
  VarFile file;
  file.entries.push_back({variable.header, {variable.data}});
  return Write(path, file, why);
}

bool WriteBackupFile(const std::string& path, const CalcBackup& backup, std::string* why) {
  VarFile file;
  file.backup = true;
  file.entries.push_back({backup.header, {backup.parts[0], backup.parts[1], backup.parts[2]}});
  return Write(path, file, why);
}

namespace {

std::string HexByte(std::uint8_t value) {
  constexpr char Hex[] = "0123456789ABCDEF";
  return {Hex[value >> 4], Hex[value & 0xF]};
}

// The name's characters where a file name can hold them unchanged and they
// read back as the same code (letters and digits, θ, α, é...), every other
// byte as "%XX": two names never make one file name, and none holds '-'.
std::string NamePart(const std::string& name) {
  std::string part;
  for (char c : name) {
    // Unsigned first: a negative char would pass the test for codes below 0x80 and reach isalnum
    // outside its range.
    const auto code = static_cast<std::uint8_t>(c);
    const std::string_view text = Ti85CharText(code);
    std::optional<Ti85CharMatch> back = MatchTi85Char(text);
    // Byte 0x2D becomes "%2D", which keeps '-' free to mark the type code. From 0x80 up the text
    // must match back over its whole length, as a shorter match would leave characters that read
    // as something else.
    const bool plain = code < 0x80 ? std::isalnum(code) != 0
                                   : Ti85NameLetter(code) && back && back->code == code && back->length == text.size();
    part += plain ? std::string(text) : "%" + HexByte(code);
  }
  return part;
}

// Settings the calculator keeps without a name, told apart by type.
std::string NamelessPart(std::uint8_t type) {
  switch (type) {
    case 0x17: return "func-window";
    case 0x18: return "polar-window";
    case 0x19: return "param-window";
    case 0x1A: return "difeq-window";
    case 0x1B: return "zoom-window";
  }
  return "no-name-" + HexByte(type);
}

// Whether the type's extension letter tells it from every other type: the
// first type of its letter goes without its code.
bool LetterTellsType(std::uint8_t type) {
  const char letter = VarTypeMaskLetter(type);
  if (letter == 0) return false;
  for (unsigned other = 0; other < type; ++other)
    if (VarTypeMaskLetter(std::uint8_t(other)) == letter) return false;
  return true;
}

}  // namespace

std::string StoreFileName(const CalcVariable& variable) {
  const std::uint8_t type = variable.type();
  const std::string name = variable.name();
  std::string base;
  // The nameless words hold a '-' followed by more than two hex digits, so none can equal a name
  // with a type suffix.
  if (name.empty()) {
    base = NamelessPart(type);
  } else {
    base = NamePart(name);
    // Type 05 named L1 gives "L1-05" because an earlier type has its letter; without the code,
    // that type's own L1 would get the same file name.
    if (!LetterTellsType(type)) base += "-" + HexByte(type);
  }
  const char letter = VarTypeMaskLetter(type);
  return base + ".85" + (letter ? letter : 'u');
}
