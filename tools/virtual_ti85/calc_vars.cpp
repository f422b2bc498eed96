/*
 * Builds and reads the byte layouts of variable and backup headers, and wraps either kind in a
 * labelled SendJob. Sizes go low byte first through PutWord, and both Make functions write them
 * into the header before the data is moved away. Names are read back from the header bytes, so
 * Describe and the job labels follow what a received header really holds.
 */
#include "tools/virtual_ti85/calc_vars.h"

#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/var_types.h"

std::string CalcVariable::name() const {
  if (header.size() < 4) return {};
  std::size_t n = header[3];
  // The check above keeps size() - 4 from wrapping. A 6-byte header claiming 9 name bytes yields
  // the 2 it has.
  if (n > header.size() - 4) n = header.size() - 4;
  return std::string(header.begin() + 4, header.begin() + 4 + std::ptrdiff_t(n));
}

std::string CalcVariable::shownName() const {
  const std::string raw = name();
  return Ti85EscapedText(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()));
}

static void PutWord(CalcBytes& out, std::size_t value) {
  out.push_back(std::uint8_t(value & 0xFF));
  out.push_back(std::uint8_t((value >> 8) & 0xFF));
}

CalcVariable MakeVariable(std::uint8_t type, const std::string& name, CalcBytes data) {
  CalcVariable v;
  v.header.reserve(4 + name.size());
  PutWord(v.header, data.size());
  v.header.push_back(type);
  v.header.push_back(std::uint8_t(name.size()));
  for (char c : name) v.header.push_back(std::uint8_t(c));
  v.data = std::move(data);
  return v;
}


CalcBackup MakeBackup(CalcBytes part1, CalcBytes part2, CalcBytes part3, std::uint16_t part2Address) {
  CalcBackup b;
  PutWord(b.header, part1.size());
  b.header.push_back(BackupType);
  PutWord(b.header, part2.size());
  PutWord(b.header, part3.size());
  PutWord(b.header, part2Address);
  b.parts = {std::move(part1), std::move(part2), std::move(part3)};
  return b;
}

SendJob JobOf(std::vector<CalcVariable> variables) {
  SendJob job;
  // The label has to come before the move below, which takes the list it counts and describes.
  job.label = variables.size() == 1 ? Describe(variables[0])
                                    : "group of " + std::to_string(variables.size()) + " variables";
  job.variables = std::move(variables);
  return job;
}

SendJob JobOf(CalcBackup backup) {
  SendJob job;
  job.label = "memory backup";
  job.backup = std::move(backup);
  return job;
}

std::string Describe(const CalcVariable& variable) {
  return std::string(VarTypeName(variable.type())) + " '" + variable.shownName() + "'";
}
