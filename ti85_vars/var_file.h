// The TI-85 variable file: signature "**TI85**", 1A 0C 00, a 42-byte comment,
// the 16-bit data-section length, the entries, and a 16-bit byte sum of the
// data section. An entry keeps the calculator's own packet bytes: the
// variable header, then its data (one part for a variable, three for a memory
// backup), each preceded by a 16-bit length.
//
// The TI-85 variable-file library (ti85_vars/: files, and what their
// variables hold) works on bytes alone, with no link, UI or file access, so
// that the program, the tools and the virtual TI-85 share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/byte_fields.h"

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t VarFileSectionLengthOffset = 53;
inline constexpr std::size_t VarFileDataOffset = 55;
inline constexpr std::size_t VarFileBackupTypeOffset = 59;
inline constexpr std::size_t VarFileMinimumSize = 57;  // no entries, the checksum
inline constexpr std::size_t VarFileMaxSection = 65535;
// The largest file the program reads as a variable file (the fullest data
// section and two bytes to spare); anything larger is refused unread.
inline constexpr std::size_t VarFileMaxSize = VarFileMinimumSize + VarFileMaxSection + 2;

struct VarFileEntry {
  Bytes header;              // the variable-header packet's data, as received
  std::vector<Bytes> parts;  // the data packets: one for a variable, three for a backup
};

struct VarFile {
  bool backup = false;  // then entries holds exactly one entry with three parts
  std::vector<VarFileEntry> entries;
};

// What a variable header says: bytes 0-1 the data size, byte 2 the type code,
// byte 3 the name length, then the name. Fields the header is too short to
// hold read as none / empty.
std::optional<std::uint8_t> HeaderTypeCode(std::span<const std::uint8_t> header);
std::optional<std::uint16_t> HeaderDataSize(std::span<const std::uint8_t> header);
// The name, or none when the header is too short for its type and name.
std::optional<std::string> HeaderName(std::span<const std::uint8_t> header);
// The name as the tools show it, in the calculator's characters with
// escapes where a code needs one (Ti85EscapedText), or "" when the header
// is too short for it.
std::string HeaderShownName(std::span<const std::uint8_t> header);
// What the status texts say of a header: the type's word and the name in
// single quotes, in the calculator's characters ("real 'Aθ'"), or "memory
// backup" alone for a backup; none when the header is too short for them.
std::optional<std::string> HeaderLabel(std::span<const std::uint8_t> header);

enum class VarFileProblem {
  None,         // a good file
  NotTi85,      // the signature is wrong
  BadChecksum,  // the stored sum differs from the data section's
  Malformed,    // signature and sum are right, but the layout does not hold
};

struct VarFileCheck {
  VarFileProblem problem = VarFileProblem::None;
  std::string tail;  // the message after the file name, e.g. " has a bad checksum!\n"
  VarFile file;      // the entries of a good file
  bool ok() const { return problem == VarFileProblem::None; }
};

// The signature check: the first 8 bytes are "**TI85**".
bool HasTi85Signature(std::span<const std::uint8_t> buffer);
// The backup test: the byte at offset 59 (the first header's type code) is 0x1D.
bool IsBackupFile(std::span<const std::uint8_t> buffer);

// Checks a whole file held in memory (signature, then checksum, then the
// layout) and takes its entries. Never reads outside the buffer.
VarFileCheck ReadVarFile(std::span<const std::uint8_t> buffer);

// "File: " + name + the check's tail.
std::string VarFileMessage(const std::string& name, const VarFileCheck& check);

// The bytes of a file holding these entries, comment 42 spaces. Refuses
// (none, and why in *why) what ReadVarFile would not read back: a file whose
// data section would exceed 65,535 bytes, one without entries, a header too
// short for its type code and name, variables whose first has the backup
// type 0x1D, or a backup with another type code or without exactly three
// parts.
std::optional<Bytes> EncodeVarFile(const VarFile& file, std::string* why);
