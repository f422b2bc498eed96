/*
 * Cuts a memory backup into single variables in one pass over the table that DescribeBackup lists.
 * Each table entry gives one item, with either a ready VarFileEntry or the reason it was left. The
 * tests go from name and type to address, size and overlap, and last to the numbers themselves.
 * Later tests lean on earlier ones: the data span is cut only after address and size have passed.
 * A backup that can't be read as a whole gives a problem and no items.
 */
#include "ti85_vars/var_backup.h"

#include <algorithm>
#include <cstdio>

#include "platform/byte_fields.h"
#include "ti85_vars/ti85_real.h"
#include "ti85_vars/var_make.h"
#include "ti85_vars/var_values.h"

namespace {

using Codes = std::vector<std::uint8_t>;

// A value above FFFFh prints with five digits, which happens for the end of a user memory that
// reaches past the 16-bit addresses.
std::string Hex4(std::size_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04zXh", value);
  return text;
}

Codes CodesOf(std::string_view ascii) { return Codes(ascii.begin(), ascii.end()); }

// The variables the calculator writes for itself: the last answer and the
// results of the statistics commands. Names that no user variable can
// have ("#", "!": its own scratch programs) are caught by the name rule.
bool IsSystemName(const Codes& name) {
  static const std::vector<Codes> Names = {
      CodesOf("Ans"), CodesOf("a"), CodesOf("b"), CodesOf("corr"), CodesOf("n"), CodesOf("PRegC"), CodesOf("RegEq"),
      CodesOf("Sx"), CodesOf("Sy"), {0xC7, 'x'}, {0xC7, 'y'}, {0xC6, 'x'}, {0xC6, 'x', 0x12}, {0xC6, 'x', 'y'},
      {0xC6, 'y'}, {0xC6, 'y', 0x12}, {0xCB}, {0xCC},
  };
  return !IsTi85NameCodes(name) || std::find(Names.begin(), Names.end(), name) != Names.end();
}

// The types a variable file can hold and whose data tells its own size.
bool TakeableType(std::uint8_t type) {
  return type <= 0x0A || (type >= 0x0C && type <= 0x12) || (type >= 0x17 && type <= 0x1B);
}

bool NumberType(std::uint8_t type) { return type <= 0x09; }

// Whether every real of a number variable's data has decimal digits.
bool RealsRead(std::uint8_t type, std::span<const std::uint8_t> data) {
  // Types 00h, 01h, 08h and 09h begin with a real at once; the other number types have two bytes
  // of count or dimensions first.
  std::size_t start = type == 0x00 || type == 0x01 || type == 0x08 || type == 0x09 ? 0 : 2;
  for (std::size_t at = start; at + RealSize <= data.size(); at += RealSize) {
    std::optional<Ti85Real> real = DecodeReal(data.subspan(at));
    if (!real->valid() && !real->undefined()) return false;
  }
  return true;
}

}  // namespace

BackupItems TakeOutVariables(const VarFileEntry& backup) {
  BackupItems result;
  if (backup.parts.size() != 3) {
    result.problem = "a backup has three parts";
    return result;
  }
  std::span<const std::uint8_t> user = backup.parts[1];
  BackupText listing = DescribeBackup(backup.header, backup.parts[0], user, backup.parts[2]);
  if (!listing.problem.empty()) {
    result.problem = listing.problem;
    return result;
  }
  result.warning = listing.warning;
  // The start address of the user memory is in header bytes 7 and 8, low byte first. The end is
  // kept in full width, so it can lie above FFFFh.
  std::size_t userAddress = ReadLe16(backup.header, 7);
  std::size_t userEnd = userAddress + user.size();

  for (const BackupVariable& variable : listing.variables) {
    BackupItem item;
    item.name = variable.name;
    item.typeCode = variable.typeCode;
    // Moves the item into the result, so each call must be followed by continue.
    auto skip = [&](std::string why) {
      item.skipped = std::move(why);
      result.items.push_back(std::move(item));
    };
    if (IsSystemName(variable.nameCodes)) {
      item.system = true;
      skip("one of the calculator's own variables");
      continue;
    }
    if (!TakeableType(variable.typeCode)) {
      skip("the layout of its type is not known, so its size can't be told");
      continue;
    }
    // Must come before the plain range test, which would report such data as merely outside. With
    // user memory from C000h to 11000h, address 0800h stands for 10800h, which is inside.
    if (variable.address < userAddress && variable.address + 0x10000 < userEnd) {
      skip("its data's address " + Hex4(variable.address) + " has wrapped past FFFFh");
      continue;
    }
    if (variable.address < userAddress || variable.address >= userEnd) {
      skip("its data at " + Hex4(variable.address) + " is outside the user memory (" + Hex4(userAddress) + " to " +
           Hex4(userEnd - 1) + ")");
      continue;
    }
    if (!variable.size) {
      skip("its data runs past the end of the user memory");
      continue;
    }
    // The data may not reach into the next variable's.
    std::size_t end = variable.address + *variable.size;
    // Finds the nearest variable that starts inside this one's data. Data at 9000h with 20h bytes
    // ends before 9020h: a neighbour at 9010h is a clash, one at 9020h is not.
    const BackupVariable* next = nullptr;
    for (const BackupVariable& other : listing.variables) {
      bool after = other.address > variable.address && other.address < end;
      if (after && (!next || other.address < next->address)) next = &other;
    }
    if (next) {
      skip("its data runs into that of " + next->name);
      continue;
    }
    std::span<const std::uint8_t> data = user.subspan(variable.address - userAddress, *variable.size);
    // Only number types have their contents checked; programs, strings and the like are taken as
    // they are.
    if (NumberType(variable.typeCode) &&
        (!DescribeValue(variable.typeCode, data).problem.empty() || !RealsRead(variable.typeCode, data))) {
      skip("its data doesn't read as a " + ValueTypeName(variable.typeCode));
      continue;
    }
    // The header is size, type, name length, name: 20 bytes of data named "AB" give 14h 00h, the
    // type code, 02h 41h 42h.
    Bytes header;
    AppendLe16(header, std::uint16_t(data.size()));
    header.push_back(variable.typeCode);
    header.push_back(std::uint8_t(variable.nameCodes.size()));
    header.insert(header.end(), variable.nameCodes.begin(), variable.nameCodes.end());
    item.entry = VarFileEntry{std::move(header), {Bytes(data.begin(), data.end())}};
    result.items.push_back(std::move(item));
  }
  return result;
}
