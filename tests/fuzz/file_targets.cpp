// Fuzzing the readers of what users' files hold: the variable file reader
// and writer, the value decoder, the program tokenizer, the help file, the
// values and spreadsheets make reads, and the variables of a backup.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/help_file.h"
#include "tests/fuzz/fuzz_targets.h"
#include "ti85_vars/ti85_real.h"
#include "ti85_vars/ti85_tokens.h"
#include "ti85_vars/var_backup.h"
#include "ti85_vars/var_csv.h"
#include "ti85_vars/var_file.h"
#include "ti85_vars/var_make.h"
#include "ti85_vars/var_values.h"

void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

namespace {
std::string_view AsText(std::span<const std::uint8_t> input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}
}  // namespace

// Any bytes: a verdict and a message. A good file lists what it holds, and
// what the writer makes of its entries reads back to the same entries.
void FuzzVarFile(std::span<const std::uint8_t> input) {
  VarFileCheck check = ReadVarFile(input);
  FUZZ_CHECK(!VarFileMessage("fuzz.85g", check).empty() || check.ok());
  if (!check.ok()) {
    FUZZ_CHECK(check.file.entries.empty());
    return;
  }
  for (const VarFileEntry& entry : check.file.entries) {
    HeaderLabel(entry.header);
    std::optional<std::uint8_t> type = HeaderTypeCode(entry.header);
    if (type && !check.file.backup) DescribeValue(*type, entry.parts[0]);
  }
  if (check.file.backup) {
    const VarFileEntry& entry = check.file.entries[0];
    FUZZ_CHECK(entry.parts.size() == 3);
    DescribeBackup(entry.header, entry.parts[0], entry.parts[1], entry.parts[2]);
  }
  std::string why;
  std::optional<Bytes> again = EncodeVarFile(check.file, &why);
  if (!again) return;
  VarFileCheck reread = ReadVarFile(*again);
  FUZZ_CHECK(reread.ok());
  FUZZ_CHECK(reread.file.backup == check.file.backup);
  FUZZ_CHECK(reread.file.entries.size() == check.file.entries.size());
  for (std::size_t i = 0; i < reread.file.entries.size(); ++i) {
    FUZZ_CHECK(reread.file.entries[i].header == check.file.entries[i].header);
    FUZZ_CHECK(reread.file.entries[i].parts == check.file.entries[i].parts);
  }
}

// The first byte is a type code, the rest its data section. Reals decode and
// encode back to their bytes, and one shown with every digit reads back; a
// string shown makes the same bytes again.
void FuzzValues(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::uint8_t type = input[0];
  std::span<const std::uint8_t> data = input.subspan(1);
  ValueText value = DescribeValue(type, data);
  FUZZ_CHECK(value.problem.empty() || value.lines.empty());
  if (type == 0x0C && value.problem.empty() && value.kind.find("assembly") == std::string::npos) {
    MadeValue again = MakeValue(value.lines.at(0));
    FUZZ_CHECK(again.ok() && again.typeCode == 0x0C);
    FUZZ_CHECK(std::equal(again.data.begin(), again.data.end(), data.begin(), data.end()));
  }
  ValueTypeName(type);
  ValueDataSize(type, data);
  std::string why;
  if (std::optional<PictureBits> bits = PictureOf(type, data, &why))
    FUZZ_CHECK(bits->rows.size() == std::size_t(bits->height) * 16);
  if (std::optional<Ti85Real> real = DecodeReal(data)) {
    std::array<std::uint8_t, RealSize> bytes = EncodeReal(*real);
    FUZZ_CHECK(std::equal(bytes.begin(), bytes.end(), data.begin()));
    std::string shown = FormatReal(*real, 14);
    FormatReal(*real);
    ParseReal(shown);
  }
  ParseReal(AsText(data));
}

// Token bytes become text; text becomes tokens or a place where it fails.
void FuzzTokens(std::span<const std::uint8_t> input) {
  Detokenized shown = Detokenize(input);
  FUZZ_CHECK(shown.problem.empty() || shown.text.empty());
  if (shown.problem.empty()) Tokenize(shown.text);
  Tokenized tokens = Tokenize(AsText(input));
  if (!tokens.ok()) FUZZ_CHECK(tokens.line >= 1 && tokens.column >= 1);
  TakeOutLinks(std::string(AsText(input)));
}

// A help file: loads or is refused; every topic of a loaded one decodes
// within the limits on lines.
void FuzzHelpFile(std::span<const std::uint8_t> input) {
  HelpFile help;
  HelpFileStatus status = help.load(input);
  if (status != HelpFileStatus::Ok) {
    FUZZ_CHECK(help.topics().empty());
    return;
  }
  const int count = int(std::min<std::size_t>(help.topics().size(), 64));
  for (int i = 0; i < count; ++i) {
    HelpText text = help.decode(input, i);
    FUZZ_CHECK(text.body.size() <= HelpBodyLineLimit);
    for (const HelpLine& line : text.body) FUZZ_CHECK(line.text.size() <= HelpLineLimit);
  }
  help.find("FUZZ");
}

// A value as text: made into data the reader reads, or refused with a place.
void FuzzMake(std::span<const std::uint8_t> input) {
  MadeValue value = MakeValue(AsText(input));
  if (!value.ok()) {
    FUZZ_CHECK(value.data.empty());
    FUZZ_CHECK(value.column >= 0);
    return;
  }
  ValueText shown = DescribeValue(value.typeCode, value.data);
  FUZZ_CHECK(shown.problem.empty());
  CsvText csv = ValueCsv(value.typeCode, value.data, "X");
  FUZZ_CHECK(csv.problem.empty() || csv.text.empty());
}

// A spreadsheet: a list or matrix the reader reads, whose CSV reads back to
// the same bytes.
void FuzzCsv(std::span<const std::uint8_t> input) {
  CsvValue csv = CsvToValue(AsText(input), CsvShape::Any);
  if (!csv.value.ok()) return;
  FUZZ_CHECK(DescribeValue(csv.value.typeCode, csv.value.data).problem.empty());
  CsvText text = ValueCsv(csv.value.typeCode, csv.value.data, "X");
  FUZZ_CHECK(text.problem.empty());
  bool matrix = csv.value.typeCode == 0x06 || csv.value.typeCode == 0x07;
  CsvValue again = CsvToValue(text.text, matrix ? CsvShape::Matrix : CsvShape::List);
  if (csv.value.data.size() == 2) return;  // an empty list writes no cells
  FUZZ_CHECK(again.value.ok());
  FUZZ_CHECK(again.value.typeCode == csv.value.typeCode);
  FUZZ_CHECK(again.value.data == csv.value.data);
}

// A backup: 9 header bytes, a 16-bit length and that much user memory, the
// table after it. Every variable taken out makes a file that reads back.
void FuzzUnbackup(std::span<const std::uint8_t> input) {
  if (input.size() < 11) return;
  std::size_t userSize = std::min<std::size_t>(input[9] | input[10] << 8, input.size() - 11);
  VarFileEntry backup{Bytes(input.begin(), input.begin() + 9),
                      {Bytes(), Bytes(input.begin() + 11, input.begin() + 11 + std::ptrdiff_t(userSize)),
                       Bytes(input.begin() + 11 + std::ptrdiff_t(userSize), input.end())}};
  BackupItems items = TakeOutVariables(backup);
  if (!items.problem.empty()) FUZZ_CHECK(items.items.empty());
  for (const BackupItem& item : items.items) {
    FUZZ_CHECK(item.entry.has_value() == item.skipped.empty());
    if (!item.entry) continue;
    FUZZ_CHECK(item.entry->parts[0].size() <= userSize);
    std::string why;
    std::optional<Bytes> file = EncodeVarFile({false, {*item.entry}}, &why);
    FUZZ_CHECK(file.has_value());
    FUZZ_CHECK(ReadVarFile(*file).ok());
  }
}
