/*
 * Reads and writes the TI-85 variable file: signature, comment, a counted data section and a
 * checksum over that section. ReadVarFile proves the outer frame first, then walks the section
 * with SectionReader, where each header and each data part has its own 16-bit length. The type
 * code in the first header decides whether the rest is one backup of three parts or a run of
 * variables with one part each. EncodeVarFile applies the same rules to its entries before it
 * writes a byte, so the two have to be changed together.
 */
#include "ti85_vars/var_file.h"

#include <algorithm>
#include <array>

#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/var_types.h"

namespace {

constexpr std::array<std::uint8_t, 8> Signature = {'*', '*', 'T', 'I', '8', '5', '*', '*'};
// Written after the signature but not compared on reading, where only the eight signature bytes
// count.
constexpr std::array<std::uint8_t, 3> SignatureTail = {0x1A, 0x0C, 0x00};
constexpr std::size_t CommentSize = 42;

// A read position over the data section that refuses to step outside it.
class SectionReader {
 public:
  // Keeps a view only, so the section's bytes must outlive the reader.
  SectionReader(std::span<const std::uint8_t> section) : section_(section) {}

  bool atEnd() const { return position_ == section_.size(); }

  // A 16-bit length and the bytes it counts, or none when either runs past
  // the end of the section.
  std::optional<Bytes> takeCounted() {
    // The position never passes the end, so these subtractions can't wrap, and the second one
    // relies on the first test. With 03h 00h 41h 42h left, three bytes are promised and two
    // remain: the result is none and the position stays put.
    if (section_.size() - position_ < 2) return std::nullopt;
    std::size_t count = ReadLe16(section_, position_);
    if (section_.size() - position_ - 2 < count) return std::nullopt;
    auto first = section_.begin() + static_cast<std::ptrdiff_t>(position_ + 2);
    position_ += 2 + count;
    return Bytes(first, first + static_cast<std::ptrdiff_t>(count));
  }

 private:
  std::span<const std::uint8_t> section_;
  std::size_t position_ = 0;
};

// Starts from a fresh result, so entries read before the fault are not handed out with a
// rejection.
VarFileCheck Rejected(VarFileProblem problem, std::string tail) {
  VarFileCheck check;
  check.problem = problem;
  check.tail = std::move(tail);
  return check;
}

bool HeaderHoldsName(std::span<const std::uint8_t> header) {
  // A header is two bytes of size, the type code, the name's length and the name. The first test
  // guards the read of header[3]; a name of 3 needs at least 7 bytes, and more are allowed.
  return header.size() >= 4 && header.size() >= 4u + header[3];
}

// A calculator makes room for a variable by the size its header gives, so
// data of any other length cannot be stored as it stands: what is wrong,
// or empty.
std::string SizeMismatch(std::span<const std::uint8_t> header, std::span<const std::uint8_t> data) {
  // Callers check HeaderHoldsName first, so the fallbacks here don't come into play for them.
  const std::uint16_t size = HeaderDataSize(header).value_or(0);
  if (size == data.size()) return {};
  return HeaderLabel(header).value_or("?") + ", whose header gives " + std::to_string(size) +
         " bytes of data but whose entry holds " + std::to_string(data.size());
}

// Why this entry cannot be written as the file's `index`th, or empty. The
// reader tells a backup by the first header's type code, so what it would
// take for the other kind is refused too.
std::string EntryProblem(const VarFileEntry& entry, bool backup, std::size_t index) {
  if (backup) {
    if (entry.header.size() < 3) return "The memory backup's header is too short.";
    if (entry.header[2] != BackupTypeCode) return "A memory backup's header has the type code 0x1D.";
    if (entry.parts.size() != 3) return "A memory backup needs exactly three parts.";
    return {};
  }
  if (!HeaderHoldsName(entry.header)) return "A variable header is too short for its type and name.";
  // Only the first entry matters, because the reader looks for a backup in the first header alone.
  if (index == 0 && entry.header[2] == BackupTypeCode)
    return "A variable of type 0x1D would read back as a memory backup.";
  // The count must be settled before parts[0] is read below.
  if (entry.parts.size() != 1) return "A variable needs exactly one data part.";
  if (std::string mismatch = SizeMismatch(entry.header, entry.parts[0]); !mismatch.empty())
    return "A calculator can't store the variable " + mismatch + ".";
  return {};
}

}  // namespace

std::optional<std::uint8_t> HeaderTypeCode(std::span<const std::uint8_t> header) {
  if (header.size() < 3) return std::nullopt;
  return header[2];
}

std::optional<std::uint16_t> HeaderDataSize(std::span<const std::uint8_t> header) {
  if (header.size() < 2) return std::nullopt;
  return ReadLe16(header, 0);
}

std::optional<std::string> HeaderName(std::span<const std::uint8_t> header) {
  if (!HeaderHoldsName(header)) return std::nullopt;
  // These are the name's raw character codes in the calculator's own set; HeaderShownName gives
  // the readable form.
  return std::string(header.begin() + 4, header.begin() + 4 + header[3]);
}

std::string HeaderShownName(std::span<const std::uint8_t> header) {
  if (!HeaderHoldsName(header)) return {};
  return Ti85EscapedText(header.subspan(4, header[3]));
}

std::optional<std::string> HeaderLabel(std::span<const std::uint8_t> header) {
  std::optional<std::uint8_t> type = HeaderTypeCode(header);
  if (!type) return std::nullopt;
  std::string label(VarTypeName(*type));
  // A backup's header carries no name, so this return must come before the name test.
  if (*type == BackupTypeCode) return label;
  if (!HeaderHoldsName(header)) return std::nullopt;
  return label + " '" + HeaderShownName(header) + "'";
}

bool HasTi85Signature(std::span<const std::uint8_t> buffer) {
  return buffer.size() >= Signature.size() && std::equal(Signature.begin(), Signature.end(), buffer.begin());
}

// Looks at one byte only. It tells nothing about the signature or the checksum, which
// HasTi85Signature and ReadVarFile test.
bool IsBackupFile(std::span<const std::uint8_t> buffer) {
  return buffer.size() > VarFileBackupTypeOffset && buffer[VarFileBackupTypeOffset] == BackupTypeCode;
}

VarFileCheck ReadVarFile(std::span<const std::uint8_t> buffer) {
  if (!HasTi85Signature(buffer)) return Rejected(VarFileProblem::NotTi85, " isn't in TI85 format!\n");
  // Everything below needs this: the length field can be read, and the subtraction in the next
  // size test can't wrap.
  if (buffer.size() < VarFileMinimumSize) return Rejected(VarFileProblem::Malformed, " is cut short!\n");
  std::size_t sectionLength = ReadLe16(buffer, VarFileSectionLengthOffset);
  // Only a file too short is refused; extra bytes after the checksum are ignored.
  if (buffer.size() - VarFileMinimumSize < sectionLength) {
    return Rejected(VarFileProblem::Malformed, " is shorter than its data section!\n");
  }
  auto section = buffer.subspan(VarFileDataOffset, sectionLength);
  // The sum covers the data section alone, so a changed comment doesn't matter.
  if (ByteSum(section) != ReadLe16(buffer, VarFileDataOffset + sectionLength)) {
    return Rejected(VarFileProblem::BadChecksum, " has a bad checksum!\n");
  }
  if (section.empty()) return Rejected(VarFileProblem::Malformed, " holds no variables!\n");

  VarFileCheck check;
  SectionReader reader(section);
  const char* const pastSection = " has an entry that runs past its data section!\n";
  auto header = reader.takeCounted();
  if (!header) return Rejected(VarFileProblem::Malformed, pastSection);

  if (header->size() > 2 && (*header)[2] == BackupTypeCode) {
    VarFileEntry entry{std::move(*header), {}};
    for (int part = 0; part < 3; ++part) {
      auto bytes = reader.takeCounted();
      if (!bytes) return Rejected(VarFileProblem::Malformed, pastSection);
      entry.parts.push_back(std::move(*bytes));
    }
    // The three parts must use up the section exactly.
    if (!reader.atEnd()) return Rejected(VarFileProblem::Malformed, " has bytes after its memory backup!\n");
    check.file.backup = true;
    check.file.entries.push_back(std::move(entry));
    return check;
  }

  // At the top of each round, header holds a header already taken but not yet checked. A round
  // ends either at the section's exact end or with the next header in hand.
  while (true) {
    if (!HeaderHoldsName(*header)) {
      return Rejected(VarFileProblem::Malformed, " has a variable header too short for its type and name!\n");
    }
    auto data = reader.takeCounted();
    if (!data) return Rejected(VarFileProblem::Malformed, pastSection);
    // Must run before the next step moves the header and the data away.
    if (std::string mismatch = SizeMismatch(*header, *data); !mismatch.empty())
      return Rejected(VarFileProblem::Malformed, " has a variable, " + mismatch + "!\n");
    check.file.entries.push_back(VarFileEntry{std::move(*header), {std::move(*data)}});
    if (reader.atEnd()) return check;
    header = reader.takeCounted();
    if (!header) return Rejected(VarFileProblem::Malformed, pastSection);
  }
}

std::string VarFileMessage(const std::string& name, const VarFileCheck& check) {
  // The tail of a rejection brings its own leading blank and line end, so nothing is put between
  // the parts.
  return "File: " + name + check.tail;
}

std::optional<Bytes> EncodeVarFile(const VarFile& file, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<Bytes> {
    // The caller may pass null when the reason is of no interest.
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (file.entries.empty()) return refuse("There are no variables to save.");
  if (file.backup && file.entries.size() != 1) return refuse("A memory backup is saved on its own.");

  // The section length is a 16-bit field: add up in full width first.
  std::size_t sectionLength = 0;
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    const VarFileEntry& entry = file.entries[i];
    if (std::string problem = EntryProblem(entry, file.backup, i); !problem.empty()) return refuse(problem);
    // Each header and each part costs two more bytes for its length: a 6-byte header with 10 bytes
    // of data adds 2 + 6 + 2 + 10 = 20.
    sectionLength += 2 + entry.header.size();
    for (const Bytes& part : entry.parts) sectionLength += 2 + part.size();
  }
  // Past this test the total fits 16 bits, and so does every single length in it, so the narrowing
  // casts below lose nothing.
  if (sectionLength > VarFileMaxSection) {
    return refuse("The transfer holds " + std::to_string(sectionLength) +
                  " bytes, more than the 65535 bytes one file can hold.");
  }

  // The fixed front is 8 + 3 + 42 bytes and a 2-byte length, 55 in all. VarFileDataOffset has to
  // match it, or the checksum would start at the wrong byte.
  Bytes out(Signature.begin(), Signature.end());
  out.insert(out.end(), SignatureTail.begin(), SignatureTail.end());
  out.insert(out.end(), CommentSize, 0x20);
  AppendLe16(out, static_cast<std::uint16_t>(sectionLength));
  for (const VarFileEntry& entry : file.entries) {
    AppendLe16(out, static_cast<std::uint16_t>(entry.header.size()));
    out.insert(out.end(), entry.header.begin(), entry.header.end());
    // A variable's data-length field is the length of the data itself, the
    // same as the header's size field (a mismatch is refused above).
    for (const Bytes& part : entry.parts) {
      AppendLe16(out, static_cast<std::uint16_t>(part.size()));
      out.insert(out.end(), part.begin(), part.end());
    }
  }
  // The sum is worked out before the append, so it doesn't include its own two bytes.
  AppendLe16(out, ByteSum(std::span(out).subspan(VarFileDataOffset)));
  return out;
}
