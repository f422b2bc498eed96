#include "ti85_vars/var_types.h"

#include <algorithm>

// A row left out would shift every code after it: each of the 50 has a word.
static_assert(std::ranges::none_of(VarTypeTable, [](const VarType& type) { return type.name.empty(); }));
static_assert(VarTypeTable[0x31].name == "DATA-part");

std::string_view VarTypeName(std::uint8_t typeCode) {
  if (typeCode < VarTypeTable.size()) return VarTypeTable[typeCode].name;
  return UnknownTypeName;
}

char VarTypeMaskLetter(std::uint8_t typeCode) {
  if (typeCode < VarTypeTable.size()) return VarTypeTable[typeCode].maskLetter;
  return 0;
}

std::string DefaultSaveMask(std::uint8_t firstTypeCode, int headerCount) {
  if (firstTypeCode == BackupTypeCode) return "*.85b";
  if (headerCount > 1) return "*.85g";
  char letter = VarTypeMaskLetter(firstTypeCode);
  if (letter == 0) return std::string(SendMask);
  return std::string("*.85") + letter;
}
