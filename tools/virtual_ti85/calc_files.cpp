#include "tools/virtual_ti85/calc_files.h"

#include <cctype>

#include "platform/file_io.h"
#include "tools/virtual_ti85/calculator.h"
#include "transfer/var_file.h"
#include "transfer/var_types.h"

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

std::string StoreFileName(const CalcVariable& variable) {
  std::string raw = variable.name();
  if (raw.empty()) raw = std::string(VarTypeName(variable.type()));
  std::string base;
  for (char c : raw) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool safe = (std::isalnum(u) && u < 0x80) || c == '-' || c == '_' || c == '.' || c == '+' || c == '=';
    base += safe ? c : '_';
  }
  if (base.front() == '.') base.front() = '_';
  const char letter = VarTypeMaskLetter(variable.type());
  return base + ".85" + (letter ? letter : 'u');
}
