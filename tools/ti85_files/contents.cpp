/*
 * Turns the entries of a variable file into indented text, checks their numbers, exports their
 * pictures as PNG, and builds a new program file from typed text. For reading, each entry's header
 * gives the type code and shown name, and its first part goes with that code to the decoders. A
 * backup is handled apart: its single entry carries three parts, listed as a table of variables,
 * and the number check and picture export pass over it. The functions share no state, so they can
 * be called in any order.
 */
#include "tools/ti85_files/contents.h"

#include "platform/byte_fields.h"
#include "platform/png_file.h"
#include "ti85_vars/ti85_tokens.h"
#include "ti85_vars/var_make.h"
#include "ti85_vars/var_types.h"
#include "ti85_vars/var_values.h"

namespace {

constexpr std::uint8_t ProgramType = 0x12;

std::string Plural(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The characters of a UTF-8 text, for lining up columns.
std::size_t Width(const std::string& text) {
  std::size_t width = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes C3 A9 count
  // as one character.
  for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  return width;
}

// Needs an entry with at least three parts, in the order system, user memory, variable table.
std::string BackupBlock(const VarFileEntry& entry) {
  BackupText backup = DescribeBackup(entry.header, entry.parts[0], entry.parts[1], entry.parts[2]);
  if (!backup.problem.empty()) return "  memory backup: can't be read: " + backup.problem + "\n";
  std::string block = "  memory backup: " + backup.summary + "\n";
  if (!backup.warning.empty()) block += "  (" + backup.warning + ")\n";
  std::size_t width = 0;
  for (const BackupVariable& variable : backup.variables) width = std::max(width, Width(variable.name));
  for (const BackupVariable& variable : backup.variables) {
    std::string size = variable.size ? Plural(*variable.size, "byte") : "size unknown";
    // width is the longest name, so the subtraction can't go below zero: with a longest name of 4,
    // a name of 1 gets 5 spaces.
    block += "    " + variable.name + std::string(width - Width(variable.name) + 2, ' ') +
             ValueTypeName(variable.typeCode) + ", " + size + "\n";
  }
  return block;
}

}  // namespace

std::string ShowEntries(const VarFile& file) {
  if (file.backup) return BackupBlock(file.entries[0]);
  std::string text;
  for (const VarFileEntry& entry : file.entries) {
    std::uint8_t type = HeaderTypeCode(entry.header).value_or(0);
    ValueText value = DescribeValue(type, entry.parts[0]);
    const std::string name = HeaderShownName(entry.header);
    text += "  " + name + " (" + value.kind + "):";
    if (!value.problem.empty()) {
      text += " can't be read: " + value.problem + "\n";
    } else if (value.lines.size() == 1 && type != ProgramType) {
      text += " " + value.lines[0] + "\n";
    } else {
      text += "\n";
      for (const std::string& line : value.lines) text += line.empty() ? "\n" : "    " + line + "\n";
    }
    // NumberProblem also returns layout problems, which were already printed above; testing
    // value.problem keeps them from appearing twice.
    if (std::string bad = NumberProblem(type, entry.parts[0], name); value.problem.empty() && !bad.empty()) {
      text += "    (not a value the calculator holds: " + bad + ")\n";
    }
  }
  return text;
}

// Returns the first fault in file order, or an empty string when there is none or the file is a
// backup.
std::string NumberFault(const VarFile& file) {
  if (file.backup) return {};
  for (const VarFileEntry& entry : file.entries) {
    std::uint8_t type = HeaderTypeCode(entry.header).value_or(0);
    std::string bad = NumberProblem(type, entry.parts[0], HeaderShownName(entry.header));
    if (!bad.empty()) return bad;
  }
  return {};
}

// All or nothing: one failing picture discards those already encoded. An empty result with *why
// untouched means there were no pictures to export.
std::vector<PicturePng> PicturePngs(const VarFile& file, std::string* why) {
  std::vector<PicturePng> pngs;
  if (file.backup) return pngs;
  for (const VarFileEntry& entry : file.entries) {
    std::uint8_t type = HeaderTypeCode(entry.header).value_or(0);
    if (type != 0x11 && type != 0x14) continue;
    std::string reason;
    std::optional<PictureBits> bits = PictureOf(type, entry.parts[0], &reason);
    std::optional<Bytes> png =
        bits ? EncodePng(FramedBitmap(bits->rows, bits->width, bits->height), PictureScale, &reason) : std::nullopt;
    if (!png) {
      if (why) *why = "picture " + HeaderShownName(entry.header) + ": " + reason;
      return {};
    }
    pngs.push_back({HeaderShownName(entry.header), std::move(*png)});
  }
  return pngs;
}

std::optional<Bytes> ProgramFile(std::string_view text, const std::string& name, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<Bytes> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  Tokenized program = Tokenize(text);
  if (!program.ok()) {
    return refuse("line " + std::to_string(program.line) + ", column " + std::to_string(program.column) + ": " +
                  program.problem);
  }
  // The data is a two-byte length followed by the tokens, so at most 65533 tokens keep the whole
  // within 65535 bytes and the length within its word.
  if (program.tokens.size() > 0xFFFF - 2) return refuse("the program is longer than a TI-85 variable can be");
  Bytes data;
  AppendLe16(data, std::uint16_t(program.tokens.size()));
  data.insert(data.end(), program.tokens.begin(), program.tokens.end());
  std::string reason;
  std::optional<Bytes> bytes = SingleVariableFile(name, ProgramType, data, &reason);
  if (!bytes) return refuse(reason);
  return bytes;
}

std::string SpellingsHelp() {
  std::string help;
  for (const AsciiSpelling& spelling : AsciiSpellings()) {
    // Pads to column 12: a spelling of 5 characters gets 7 spaces, one of 12 or more gets a single
    // space.
    help += "  " + std::string(spelling.ascii) + std::string(spelling.ascii.size() < 12 ? 12 - spelling.ascii.size() : 1, ' ') +
            std::string(spelling.shown) + "\n";
  }
  return help;
}
