/*
 * Carries out make, csv and unbackup, which turn text or a spreadsheet into a variable file, a
 * variable into CSV, and a memory backup into single files or a group. Each parses its words with
 * ParseCommandLine, turns a misuse into a usage error, and then loads or builds the value before
 * it writes through WriteNewFile. In make, ValueOf settles the type and MakeTarget may still
 * change it to suit the extension, so the file can be encoded only after both. Helpers that can
 * fail return none and leave the exit status in *status, having already said why on err.
 */
#include "tools/ti85_files/value_commands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "platform/file_io.h"
#include "ti85_vars/ti85_charset.h"
#include "ti85_vars/var_backup.h"
#include "ti85_vars/var_csv.h"
#include "ti85_vars/var_make.h"
#include "ti85_vars/var_types.h"
#include "ti85_vars/var_values.h"
#include "tools/ti85_files/file_steps.h"
#include "tools/ti85_files/ti85_files.h"

namespace {

namespace fs = std::filesystem;

// The largest spreadsheet read: far more cells than a TI-85 variable holds.
constexpr std::size_t MaxCsvText = 4 << 20;

// A command line: options with a value, flags, and the other words.
struct CommandLine {
  // The words without the command, in order; the commands check how many there are before they
  // index them.
  std::vector<std::string> words;
  std::string output;   // -o
  std::string csv;      // --csv
  std::string group;    // --group
  // The last of the three flags wins here; OptionProblem refuses more than one by the count in
  // shapes.
  CsvShape shape = CsvShape::Any;
  int shapes = 0;       // how many of --list, --vector, --matrix
  bool force = false;
  std::string bad;      // an option we don't know
  std::string unvalued; // an option given without its value
  std::string lateOption;  // an option's name that stands after "--", and so is a word
};

// A word that reads as a negative number is a value, not an option.
bool LooksNumeric(const std::string& word) {
  // "-5" and "-.5" are words, so make can take a negative value without "--". "-(1,2)" is not
  // recognized and needs the "--".
  return word.size() > 1 && word[0] == '-' && (std::isdigit(static_cast<unsigned char>(word[1])) || word[1] == '.');
}

// The list valued names the options that take a value for this command. One left out is treated as
// unknown, so "-o" is refused by unbackup. Nothing is reported here; the faults are collected in
// the result for OptionProblem and WordsProblem.
CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::vector<std::string>& valued) {
  CommandLine line;
  bool optionsDone = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool isValued = std::find(valued.begin(), valued.end(), arg) != valued.end();
    if (!optionsDone && isValued) {
      if (i + 1 == args.size()) {
        line.unvalued = arg;
        continue;
      }
      // Any valued option other than -o and --csv fills group, so a further one needs its own
      // branch here.
      std::string& field = arg == "-o" ? line.output : arg == "--csv" ? line.csv : line.group;
      field = args[++i];
    } else if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!optionsDone && (arg == "--force" || arg == "-f")) {
      line.force = true;
    } else if (!optionsDone && (arg == "--list" || arg == "--vector" || arg == "--matrix")) {
      line.shape = arg == "--list" ? CsvShape::List : arg == "--vector" ? CsvShape::Vector : CsvShape::Matrix;
      ++line.shapes;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-' && !LooksNumeric(arg)) {
      line.bad = arg;
    } else {
      // Remembers the first such option for the hint in WordsProblem. It remains an ordinary word,
      // so it does no harm when the word count is right.
      if (optionsDone && isValued && line.lateOption.empty()) line.lateOption = arg;
      line.words.push_back(arg);
    }
  }
  return line;
}

// What was wrong with the options themselves, or "".
std::string OptionProblem(const CommandLine& line, bool shapesAllowed) {
  // Reports one fault at a time, an unknown option before the rest. Whether shape flags fit
  // depends on the command, which says so through shapesAllowed.
  if (!line.bad.empty()) return "unknown option " + line.bad;
  if (!line.unvalued.empty()) return line.unvalued + " needs a value";
  if (line.shapes && !shapesAllowed) return "--list, --vector and --matrix go with make --csv";
  if (line.shapes > 1) return "--list, --vector and --matrix: one of them at most";
  return {};
}

// "NAME and VALUE, not 3 words", with a hint when an option's name stood
// after "--", where it is a word.
std::string WordsProblem(const std::string& command, const std::string& expected, const CommandLine& line) {
  // "make -- A 5 -o X.85n" has 4 words, so the message ends "not 4 words" and the hint names -o.
  std::string problem = command + " takes " + expected + ", not " + std::to_string(line.words.size()) +
                        (line.words.size() == 1 ? " word" : " words");
  if (!line.lateOption.empty()) problem += " (after --, " + line.lateOption + " is a word: put it before --)";
  return problem;
}

// Returns the status so that a caller can report and leave in one statement.
int UsageError(const std::string& problem, std::ostream& err) {
  err << "ti85-files: " << problem << "\n" << Ti85FilesUsage();
  return FilesExit::Usage;
}

// The name as the calculator's own character codes, the form SafeFileName gets from a variable's
// header elsewhere, so make and ungroup arrive at the same file name. A name without codes is used
// as typed.
std::string CodesText(std::string_view name) {
  std::optional<std::vector<std::uint8_t>> codes = Ti85Codes(name);
  return codes ? std::string(codes->begin(), codes->end()) : std::string(name);
}

// The hint for a value that was likely meant as a string: the shell words
// that give make a string of this text.
std::string StringHint(const std::string& text) {
  std::string quoted = "'\"";
  // Within single quotes a shell can't escape a single quote, so the quoting is closed, an escaped
  // quote added and the quoting opened again: it's becomes '"it'\''s"'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return "a string goes in double quotes: " + quoted + "\"'\n";
}

// Whether a value that isn't one of the forms make reads was meant as a
// string: text that begins as no number, list, vector or matrix does.
bool MeantAsString(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t");
  // Blank text isn't taken for a string, and text[0] below needs at least one character left.
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  // Compared as strings, not characters, because the two other minus signs take several bytes in
  // UTF-8. HELLO passes all of these and counts as a string; {1,2 was a list with a fault, and
  // gets no hint.
  for (std::string_view opening : {"-", "+", ".", "(", "{", "[", "\"", "\u207B", "\u2212"}) {
    if (text.starts_with(opening)) return false;
  }
  return !std::isdigit(static_cast<unsigned char>(text[0]));
}

// Where make writes: OUT itself, whose extension must be the type's, or a
// file named after the variable in the folder OUT. None with the exit
// status in *status when it can't.
std::optional<fs::path> MakeTarget(const CommandLine& line, std::uint8_t& type, int* status, std::ostream& err) {
  const std::string& output = line.output;
  const std::string& name = line.words[0];
  std::error_code error;
  // A trailing '/' asks for a folder even if it isn't there yet; an existing folder is recognized
  // without one.
  bool folder = output.ends_with('/') || fs::is_directory(output, error);
  if (folder) {
    *status = FilesExit::FileFailed;
    if (!MakeFolder(output, err)) return std::nullopt;
    // A single variable needs no counter: a file already there is left to WriteNewFile to refuse
    // or replace.
    return fs::path(output) / (SafeFileName(CodesText(name)) + ".85" + VarTypeMaskLetter(type));
  }
  std::string extension = fs::path(output).extension().string();
  std::optional<std::uint8_t> typed;
  // ".85n" has four characters, the last of them the type's letter. TypeForLetter decides whether
  // that letter fits the value's type, and gives the type to store.
  if (extension.size() == 4 && extension.compare(0, 3, ".85") == 0) typed = TypeForLetter(type, extension[3]);
  if (!typed) {
    bool number = type == 0x00 || type == 0x01;
    err << output << ": a " << ValueTypeName(type) << " goes in a .85" << VarTypeMaskLetter(type)
        << (number ? " (or, as a constant, a .85k)" : "") << " file\n";
    // An unquoted 123 meant for a .85s file was read as a number, so the hint shows how to quote
    // it. words[1] is there only without --csv, hence the first test.
    if (line.csv.empty() && HasExtension(output, ".85s")) {
      err << StringHint(line.words[1]);
    }
    err << "nothing written\n";
    *status = FilesExit::Bad;
    return std::nullopt;
  }
  // Changes the caller's type: a number that goes to a .85k file is stored as a constant from here
  // on.
  type = *typed;
  return fs::path(output);
}

// The value of the text, or of the spreadsheet, with what was said about
// it; none with the exit status in *status.
std::optional<MadeValue> ValueOf(const CommandLine& line, int* status, std::ostream& out, std::ostream& err) {
  *status = FilesExit::Bad;
  // Bad is the status of every failure here except a spreadsheet that can't be read, which sets
  // its own.
  if (line.csv.empty()) {
    const std::string& text = line.words[1];
    MadeValue value = MakeValue(text);
    if (value.ok()) return value;
    err << "ti85-files make: " << value.message() << "\n";
    // Columns count from 1, so a fault in column 3 puts two blanks before the caret. Text with a
    // line break is not echoed, as the caret would not line up under it.
    if (value.column > 0 && text.find('\n') == std::string::npos) {
      err << "  " << text << "\n  " << std::string(std::size_t(value.column - 1), ' ') << "^\n";
    }
    if (HasExtension(line.output, ".85s") || MeantAsString(text)) {
      err << StringHint(text);
    }
    err << "nothing written\n";
    return std::nullopt;
  }
  std::string why;
  std::optional<Bytes> bytes = ReadFileCapped(line.csv, MaxCsvText, &why);
  if (!bytes) {
    err << line.csv << ": can't be read: " << why << "\nnothing written\n";
    *status = FilesExit::FileFailed;
    return std::nullopt;
  }
  CsvValue csv = CsvToValue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), line.shape);
  // Said before the value is tested, so the user learns which separators were found even when the
  // cells are then refused.
  for (const std::string& note : csv.notes) out << line.csv << ": " << note << "\n";
  if (!csv.value.ok()) {
    err << line.csv << ": " << csv.value.message() << "\nnothing written\n";
    return std::nullopt;
  }
  return csv.value;
}

}  // namespace

// make [--force] NAME VALUE -o OUT
// make [--force] NAME --csv FILE [--list|--vector|--matrix] -o OUT
int MakeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Misuse of the command line is settled first, then the name, the value, the target and the
  // encoding, with the write last.
  CommandLine line = ParseCommandLine(args, {"-o", "--csv"});
  // The shape flags are allowed only when --csv was given, since a typed value shows its own
  // shape.
  if (std::string problem = OptionProblem(line, !line.csv.empty()); !problem.empty()) return UsageError(problem, err);
  if (line.csv.empty() && line.words.size() != 2) return UsageError(WordsProblem("make", "NAME and VALUE", line), err);
  if (!line.csv.empty() && line.words.size() != 1) return UsageError(WordsProblem("make --csv", "NAME alone", line), err);
  if (line.output.empty()) return UsageError("make needs -o OUT", err);
  const std::string& name = line.words[0];
  if (!IsTi85VariableName(name)) {
    err << "\"" << name << "\" can't be a TI-85 name (1 to 8 letters and digits, a letter first)\nnothing written\n";
    return FilesExit::Bad;
  }
  int status = FilesExit::Done;
  std::optional<MadeValue> value = ValueOf(line, &status, out, err);
  if (!value) return status;
  // Has to come before the encoding: the call may replace value->typeCode, which the next step
  // stores in the file.
  std::optional<fs::path> target = MakeTarget(line, value->typeCode, &status, err);
  if (!target) return status;
  std::string why;
  std::optional<Bytes> file = SingleVariableFile(name, value->typeCode, value->data, &why);
  if (!file) {
    err << target->string() << ": " << why << "\nnothing written\n";
    return FilesExit::Bad;
  }
  if (!WriteNewFile(*target, *file, line.force, why)) {
    err << why << "\nnothing written\n";
    return FilesExit::FileFailed;
  }
  out << target->string() << ": " << ValueTypeName(value->typeCode) << " \"" << name << "\" written\n";
  return FilesExit::Done;
}

// csv [--force] FILE [-o OUT.csv]
int CsvCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The value goes to out or to a file. Faults go to err, so redirected output holds no messages.
  CommandLine line = ParseCommandLine(args, {"-o"});
  if (std::string problem = OptionProblem(line, false); !problem.empty()) return UsageError(problem, err);
  if (line.words.size() != 1) return UsageError(WordsProblem("csv", "one FILE", line), err);
  const std::string& input = line.words[0];
  Loaded loaded = Load(input);
  if (!loaded.good) {
    err << BadLine(input, loaded) << "nothing written\n";
    return FailureStatus(loaded);
  }
  const VarFile& file = loaded.check.file;
  // CSV has no place for several variables, and the message names the command that takes this kind
  // of file apart.
  if (file.backup || file.entries.size() != 1) {
    err << input << ": " << (file.backup ? "a memory backup" : "a group of " + std::to_string(file.entries.size()) + " variables")
        << " has no CSV form; csv takes one variable (" << (file.backup ? "unbackup" : "ungroup")
        << " takes it apart)\nnothing written\n";
    return FilesExit::Bad;
  }
  const VarFileEntry& entry = file.entries[0];
  CsvText csv = ValueCsv(HeaderTypeCode(entry.header).value_or(0), entry.parts[0], HeaderShownName(entry.header));
  if (!csv.problem.empty()) {
    err << input << ": " << csv.problem << "\nnothing written\n";
    return FilesExit::Bad;
  }
  if (line.output.empty()) {
    // Just the text, without a closing line as after a written file, so the output can go straight
    // into another program.
    out << csv.text;
    return FilesExit::Done;
  }
  std::string why;
  if (!WriteNewFile(line.output, Bytes(csv.text.begin(), csv.text.end()), line.force, why)) {
    err << why << "\nnothing written\n";
    return FilesExit::FileFailed;
  }
  out << line.output << ": written\n";
  return FilesExit::Done;
}

// unbackup [--force] BACKUP DIR
// unbackup [--force] BACKUP --group OUT.85g
int UnbackupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Either a folder or --group says where the variables go, which is why the number of words
  // expected depends on line.group.
  CommandLine line = ParseCommandLine(args, {"--group"});
  if (std::string problem = OptionProblem(line, false); !problem.empty()) return UsageError(problem, err);
  if (line.group.empty() && line.words.size() != 2) {
    return UsageError(WordsProblem("unbackup", "BACKUP.85b and DIR", line), err);
  }
  if (!line.group.empty() && line.words.size() != 1) {
    return UsageError(WordsProblem("unbackup --group", "BACKUP.85b alone", line), err);
  }
  if (!line.group.empty() && RefusedGroupName(line.group, err)) return FilesExit::Bad;
  const std::string& input = line.words[0];
  Loaded loaded = Load(input);
  if (!loaded.good) {
    err << BadLine(input, loaded) << "nothing written\n";
    return FailureStatus(loaded);
  }
  if (!loaded.check.file.backup) {
    err << input << ": not a memory backup (ungroup takes a group apart)\nnothing written\n";
    return FilesExit::Bad;
  }
  // TakeOutVariables gives one item per variable it lists: with an entry when it could be taken
  // out, otherwise with the reason in skipped.
  BackupItems backup = TakeOutVariables(loaded.check.file.entries[0]);
  if (!backup.problem.empty()) {
    err << input << ": the backup can't be read: " << backup.problem << "\nnothing written\n";
    return FilesExit::Bad;
  }
  // A warning doesn't stop the command or change its exit status.
  if (!backup.warning.empty()) err << input << ": " << backup.warning << "\n";

  std::vector<VarFileEntry> entries;
  std::size_t failed = 0;
  for (const BackupItem& item : backup.items) {
    if (item.entry) entries.push_back(*item.entry);
    // Adds 1 for an item that has no entry and isn't the calculator's own. Of 10 items with 7
    // entries and 2 system ones, 1 has failed.
    failed += !item.entry && !item.system;
  }
  auto skippedLine = [](const BackupItem& item) {
    return item.name + " (" + ValueTypeName(item.typeCode) + "): skipped, " + item.skipped + "\n";
  };
  // Called after the files are written, so the exit status can be Bad although variables were
  // saved: it tells the user the set isn't complete.
  auto finish = [&]() {
    if (!failed) return FilesExit::Done;
    err << failed << (failed == 1 ? " variable" : " variables") << " could not be taken out\n";
    return FilesExit::Bad;
  };
  // Bad even if all that was skipped belongs to the calculator, since the command then has nothing
  // to write.
  if (entries.empty()) {
    for (const BackupItem& item : backup.items) out << skippedLine(item);
    err << input << ": no variable can be taken out\nnothing written\n";
    return FilesExit::Bad;
  }

  std::string why;
  if (!line.group.empty()) {
    std::optional<Bytes> bytes = EncodeVarFile({false, entries}, &why);
    if (!bytes) {
      err << line.group << ": " << why << "\nnothing written\n";
      return FilesExit::Bad;
    }
    if (!WriteNewFile(line.group, *bytes, line.force, why)) {
      err << why << "\nnothing written\n";
      return FilesExit::FileFailed;
    }
    // Listed after the write, so a failed write isn't buried under lines about skipped variables.
    for (const BackupItem& item : backup.items) {
      if (!item.entry) out << skippedLine(item);
    }
    out << line.group << ": group of " << entries.size() << (entries.size() == 1 ? " variable" : " variables")
        << " written\n";
    return finish();
  }

  const fs::path dir = line.words[1];
  // Targets and files are numbered like entries, which leaves out the skipped items, and not like
  // backup.items.
  std::vector<fs::path> targets = UniqueTargets(dir, entries);
  std::vector<Bytes> files;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // All files are encoded before the folder is made, so one that can't be encoded stops the run
    // with the disk unchanged.
    std::optional<Bytes> bytes = EncodeVarFile({false, {entries[i]}}, &why);
    if (!bytes) {
      err << targets[i].string() << ": " << why << "\nnothing written\n";
      return FilesExit::Bad;
    }
    files.push_back(std::move(*bytes));
  }
  if (!MakeFolder(dir, err)) return FilesExit::FileFailed;
  if (!line.force && AnyExists(targets, err)) return FilesExit::FileFailed;
  // Index into targets and files while the loop walks all items in the backup's order. With A
  // taken out, Ans skipped and B taken out, A uses index 0 and B index 1, so it must advance only
  // after a write.
  std::size_t next = 0;
  for (const BackupItem& item : backup.items) {
    if (!item.entry) {
      out << skippedLine(item);
      continue;
    }
    if (!WriteNewFile(targets[next], files[next], line.force, why)) {
      // Files written before this one stay, and have been named on out.
      err << why << "\n";
      return FilesExit::FileFailed;
    }
    out << targets[next].string() << ": " << VarTypeName(item.typeCode) << " \"" << item.name << "\"\n";
    ++next;
  }
  return finish();
}
