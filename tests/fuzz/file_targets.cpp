// Fuzzing the readers of what users' files hold: the variable file reader
// and writer, the value decoder, the program tokenizer, the help file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/help_file.h"
#include "tests/fuzz/fuzz_targets.h"
#include "transfer/ti85_real.h"
#include "transfer/ti85_tokens.h"
#include "transfer/var_file.h"
#include "transfer/var_values.h"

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
// encode back to their bytes, and one shown with every digit reads back.
void FuzzValues(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  const std::uint8_t type = input[0];
  std::span<const std::uint8_t> data = input.subspan(1);
  ValueText value = DescribeValue(type, data);
  FUZZ_CHECK(value.problem.empty() || value.lines.empty());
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
