/*
 * Carries out the command line: the first word picks a command, whose operands are checked before
 * it runs and whose result is an exit status. A variable file enters through Load, which folds
 * reading and checking into one Loaded that the commands test before they touch its entries. The
 * commands here that write files prepare their bytes in memory first and then go through
 * WriteNewFile, so a refused input leaves no output behind. Info, Check and Show instead carry on
 * past a bad file and return the highest status they met. The steps declared in file_steps.h are
 * also used by make, csv and unbackup.
 */
#include "tools/ti85_files/ti85_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/byte_fields.h"
#include "platform/file_io.h"
#include "platform/version.h"
#include "ti85_vars/var_file.h"
#include "ti85_vars/var_types.h"
#include "tools/ti85_files/contents.h"
#include "tools/ti85_files/file_steps.h"
#include "tools/ti85_files/value_commands.h"

namespace {

namespace fs = std::filesystem;

// Every option and command listed here is also in packaging/man/ti85-files.1 (the
// man_pages test fails until it is).
constexpr const char* Usage =
    "usage: ti85-files info FILE...\n"
    "       ti85-files check FILE...\n"
    "       ti85-files group [--force] OUT.85g IN...\n"
    "       ti85-files ungroup [--force] FILE DIR\n"
    "       ti85-files show FILE...\n"
    "       ti85-files picture [--force] FILE OUT.png\n"
    "       ti85-files program [--force] TEXT -o OUT.85p [--name NAME]\n"
    "       ti85-files make [--force] NAME VALUE -o OUT\n"
    "       ti85-files make [--force] NAME --csv FILE.csv [--list|--vector|--matrix] -o OUT\n"
    "       ti85-files csv [--force] FILE [-o OUT.csv]\n"
    "       ti85-files unbackup [--force] BACKUP.85b DIR\n"
    "       ti85-files unbackup [--force] BACKUP.85b --group OUT.85g\n"
    "       ti85-files --help | --version\n"
    "--force overwrites existing files. Exit status: 0 done, 1 a file is bad or\n"
    "what it holds can't be made, 2 wrong usage, 3 a file (or the standard\n"
    "output) could not be read or written.\n";

// What --help adds: the values make takes, CSV, backups.
constexpr const char* ValueHelp =
    "\n"
    "make writes one variable NAME from a value written as show prints it:\n"
    "  a real        -1.5E-7  3.14159265359  \u207B2.5\u1D07\u207B35\n"
    "  a complex     (1,-2)   or polar (2\u22201.5), the angle in radians (/_ for \u2220)\n"
    "  a list        {1,2.5,-3}   commas or blanks between elements\n"
    "  a vector      [1,2,3]\n"
    "  a matrix      [[1,2][3,4]], row by row\n"
    "  a string      \"HELLO\", in the calculator's character set (\\xNN below)\n"
    "A complex element makes the list, vector or matrix complex. Numbers are\n"
    "rounded to the calculator's 14 digits; exponents run from -999 to 999.\n"
    "The type follows from the value and OUT's extension must agree (.85n,\n"
    ".85c, .85l, .85v, .85m, .85s; .85k makes a number a constant); with\n"
    "-o DIR/ the file is NAME plus the type's extension. A value that can't be\n"
    "read is refused with the column of the fault, and nothing is written.\n"
    "\n"
    "make --csv reads a spreadsheet's CSV: one column or one row makes a\n"
    "list, a block a matrix (--list, --vector, --matrix choose). Cells are\n"
    "separated by commas, or by semicolons with decimal commas (1;2,5) as\n"
    "most of Europe writes them; which was found is said. Blank lines and a\n"
    "first row of headings are skipped; headings \"re\" and \"im\" (or\n"
    "\"NAME re\" and \"NAME im\") pair the columns into complex numbers. csv\n"
    "writes a real, complex number, list, vector or matrix as CSV (one value\n"
    "or one matrix row a line, complex values as re,im pairs under a\n"
    "heading) and a string as one quoted cell; to the terminal without -o.\n"
    "It refuses an element that is no number (undefined, say), naming it:\n"
    "L1(3), M(2,1); check calls such a file bad.\n"
    "\n"
    "unbackup writes each variable a memory backup's variable table lists as\n"
    "its own file in DIR, named as ungroup names them (or all of them into one\n"
    "group with --group). The calculator's own variables (Ans, its scratch\n"
    "programs, statistics results) and any whose data can't be found whole\n"
    "are named and skipped; the exit status is 1 when any but the\n"
    "calculator's own was skipped.\n";

// What --help adds: the escapes, and how program text is written.
constexpr const char* ProgramHelp =
    "\n"
    "Strings, names and program text are shown so that they read back as the\n"
    "same bytes: a code without a character of its own, or one that looks\n"
    "like another (the bold hex digits 0Ah-0Fh, the base letters 01h-04h,\n"
    "00h, D3h, D4h, DCh), and the line break D6h inside a string, are written\n"
    "\\xNN with two hex digits (\"A\\x0AB\"); a backslash is \\\\, and a double\n"
    "quote inside a program's string \\x22. make and program read the same.\n"
    "\n"
    "show prints each variable as the calculator shows it; for a program, the\n"
    "lines under its name are text that program turns back into the same\n"
    "program. program reads UTF-8 text with the names show prints; its name\n"
    "is NAME, or else the name of OUT.85p without the extension. A \"-\" where\n"
    "a value begins is a negation; a user variable whose name is also a\n"
    "built-in one goes between backquotes (`c`). Plain ASCII spellings:\n";

// The largest program text read: a TI-85 program can't be larger than its
// memory, and its text is at most a few times that.
constexpr std::size_t MaxProgramText = 1 << 20;

// Long names are cut so that name and extension fit any file system.
constexpr std::size_t MaxBaseName = 64;

// Works byte by byte, for comparing names and extensions without regard to case. The cast to
// unsigned char is needed because tolower is undefined for a negative char, which a byte from 80h
// up can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The calculator whose signature a file has when it is another TI's:
// "**TI86**" is a TI-86's, "**TI83F*" a TI-83 Plus's; "" for anything else.
std::string OtherCalculator(std::span<const std::uint8_t> bytes) {
  // Takes at most 8 bytes, so a shorter file gives a shorter signature, which fails both tests
  // below instead of being read past its end.
  std::string signature(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min<std::size_t>(bytes.size(), 8)));
  // Needs its own test: it ends in "F*", so the numbered form below would not match it.
  if (signature == "**TI83F*") return "TI-83 Plus or TI-84 Plus";
  bool numbered = signature.size() == 8 && signature.starts_with("**TI") && signature.ends_with("**") &&
                  std::isdigit(static_cast<unsigned char>(signature[4])) &&
                  std::isdigit(static_cast<unsigned char>(signature[5]));
  // "**TI86**" has its digits at positions 4 and 5 and gives "TI-86". "**TI85**" would give
  // "TI-85" in the same way, so Load uses the answer just for a file whose problem is NotTi85.
  return numbered ? "TI-" + signature.substr(4, 2) : std::string();
}

// The words after the command, sorted by ParseOperands for the commands that take no option with a
// value.
struct Operands {
  bool force = false;
  std::vector<std::string> names;
  std::string bad;  // an option we do not know
};

// Sorts without reporting: the caller turns bad into a usage error. With forceAllowed off, --force
// ends up in bad like an unknown option. Of several unknown options the last is kept.
Operands ParseOperands(const std::vector<std::string>& args, bool forceAllowed) {
  Operands result;
  bool optionsDone = false;
  // Starts at 1 because args[0] is the command itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsDone && arg == "--") {
      // From here on every word is a name, so a file called "-x" can be given as "-- -x". This
      // first "--" is dropped, a second one is a name.
      optionsDone = true;
    } else if (!optionsDone && forceAllowed && (arg == "--force" || arg == "-f")) {
      result.force = true;
    } else if (!optionsDone && arg.size() > 1 && arg[0] == '-') {
      result.bad = arg;
    } else {
      // A lone "-" and an empty word land here too, since an option needs a '-' and at least one
      // more character.
      result.names.push_back(arg);
    }
  }
  return result;
}

}  // namespace

// Reads at most VarFileMaxSize bytes, lets ReadVarFile judge them and then words the outcome for
// the user. When reading fails, check stays at its defaults and looks stays empty, so callers must
// test good before they use check.file.
Loaded Load(const std::string& path) {
  Loaded loaded;
  std::string why;
  std::optional<Bytes> bytes = ReadFileCapped(path, VarFileMaxSize, &why);
  if (!bytes) {
    loaded.unreadable = true;
    loaded.reason = "can't be read: " + why;
    return loaded;
  }
  loaded.check = ReadVarFile(*bytes);
  loaded.good = loaded.check.ok();
  // Where the checksum is, if the file is long enough to hold it.
  const std::size_t size = bytes->size();
  // The size is compared with the minimum first because the subtraction is unsigned and would wrap
  // for a shorter file. The section length stored in the file then says how much more than the
  // minimum there must be.
  const bool checksumThere = size >= VarFileMinimumSize &&
                             size - VarFileMinimumSize >= ReadLe16(*bytes, VarFileSectionLengthOffset);
  // With a section length of 20, a file 32 bytes longer than the minimum has 32 - 20 = 12 bytes
  // after the end. When the checksum isn't there the count is 0, which again keeps the subtraction
  // from wrapping.
  const std::size_t after = checksumThere ? size - VarFileMinimumSize - ReadLe16(*bytes, VarFileSectionLengthOffset) : 0;
  switch (loaded.check.problem) {
    case VarFileProblem::None:
    case VarFileProblem::Malformed:
      // A malformed file shares this wording: its checksum is called good when the file is long
      // enough to hold one, because a wrong checksum has a case of its own.
      loaded.looks = checksumThere ? "signature good, checksum good" : "signature good, checksum missing";
      break;
    case VarFileProblem::BadChecksum: loaded.looks = "signature good, checksum bad"; break;
    case VarFileProblem::NotTi85: loaded.looks = "signature bad"; break;
  }
  // Without a TI-85 signature the bytes at the length offset need not be a length, so nothing is
  // said about what follows the end.
  if (loaded.check.problem != VarFileProblem::NotTi85 && after > 0) {
    loaded.after = std::to_string(after) + (after == 1 ? " byte" : " bytes") + " after the end";
    loaded.looks += ", " + loaded.after;
  }
  // " has a bad checksum!\n" reads as "has a bad checksum".
  std::string tail = loaded.check.tail;
  // One leading blank goes, then any run of '!' and line breaks at the end, because BadLine sets
  // the reason inside a line of its own.
  if (!tail.empty() && tail.front() == ' ') tail.erase(0, 1);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '!')) tail.pop_back();
  loaded.reason = tail;
  // A recognized signature of another calculator gives a more useful reason than the general one.
  // Clearing looks makes BadLine leave out the brackets, which would just repeat that the
  // signature is bad.
  if (std::string other = OtherCalculator(*bytes); loaded.check.problem == VarFileProblem::NotTi85 && !other.empty()) {
    loaded.reason = "a " + other + " file, not a TI-85 one";
    loaded.looks.clear();
  }
  return loaded;
}

// The commands that take several files combine these with std::max, which works because FileFailed
// (3) is greater than Bad (1) and Bad greater than Done (0).
int FailureStatus(const Loaded& loaded) { return loaded.unreadable ? FilesExit::FileFailed : FilesExit::Bad; }

// The brackets are left out when looks is empty, as it is for a file that could not be read or one
// of another calculator.
std::string BadLine(const std::string& path, const Loaded& loaded) {
  std::string line = path + ": bad, " + loaded.reason;
  if (!loaded.looks.empty()) line += " (" + loaded.looks + ")";
  return line + "\n";
}

// The double quote and the backslash are escaped along with the bytes outside 20h-7Eh, so a name
// can stand between quotes in a line and a shown \x can't be mistaken for two characters of the
// name.
std::string Printable(const std::string& name) {
  std::string shown;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      // Room for the backslash, the x, two hex digits and the closing null: byte 0Ah becomes \x0A.
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown;
}

namespace {

// Adds an "s" for any count but 1, so 0 reads "0 bytes"; it suits just words with a regular
// plural.
std::string Plural(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

// The backup flag is tested first, since a backup has an entry too and would otherwise be called a
// single variable.
std::string KindOf(const VarFile& file) {
  if (file.backup) return "memory backup";
  if (file.entries.size() == 1) return "single variable";
  return "group of " + Plural(file.entries.size(), "variable");
}

// Describes sizes, not values. A backup's entry is shown by its three parts and without a name;
// another entry has its data in parts[0]. A header that gives no type code is treated as type 0,
// and one that gives no name is shown as "".
std::string EntryLine(const VarFileEntry& entry, bool backup) {
  std::uint8_t type = HeaderTypeCode(entry.header).value_or(0);
  std::string line = "  " + std::string(VarTypeName(type));
  if (backup) {
    line += ", header " + Plural(entry.header.size(), "byte") + ", parts " + std::to_string(entry.parts[0].size()) +
            ", " + std::to_string(entry.parts[1].size()) + " and " + Plural(entry.parts[2].size(), "byte");
  } else {
    line += " \"" + Printable(HeaderName(entry.header).value_or("")) + "\", header " +
            Plural(entry.header.size(), "byte") + ", data " + Plural(entry.parts[0].size(), "byte");
  }
  return line + "\n";
}

}  // namespace

// Looks for an existing file first so that the user gets the hint about --force. On failure the
// reason is in why, without a line break, and callers add their own "nothing written" where that
// is true.
bool WriteNewFile(const fs::path& path, const Bytes& bytes, bool overwrite, std::string& why) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a file
  // in the way.
  if (!overwrite && fs::exists(fs::symlink_status(path, error))) {
    why = path.string() + " exists (--force overwrites it)";
    return false;
  }
  std::string reason;
  // Passes the same choice on to the save, so keeping an existing file doesn't rest on the earlier
  // look alone: another program could create the file in between.
  if (!SaveFileSafely(path.string(), bytes, &reason, overwrite ? SaveMode::Replace : SaveMode::KeepExisting)) {
    why = "can't write " + path.string() + ": " + reason;
    return false;
  }
  return true;
}

// Meant to run over all targets before the first write, so that one file in the way stops a run
// before it has written half its output. Callers skip it under --force. A target whose status
// can't be found out counts as absent here, and the write then has to report the trouble.
bool AnyExists(const std::vector<fs::path>& targets, std::ostream& err) {
  std::error_code error;
  for (const fs::path& target : targets) {
    if (fs::exists(fs::symlink_status(target, error))) {
      err << target.string() << " exists (--force overwrites it)\nnothing written\n";
      return true;
    }
  }
  return false;
}

// The result runs parallel to entries: targets[i] is the file of entries[i], and callers index
// both with the same number.
std::vector<fs::path> UniqueTargets(const fs::path& dir, const std::vector<VarFileEntry>& entries) {
  std::vector<fs::path> targets;
  std::set<std::string> taken;
  for (const VarFileEntry& entry : entries) {
    std::string base = SafeFileName(HeaderName(entry.header).value_or(""));
    // A type without a letter gets the bare extension ".85".
    char letter = VarTypeMaskLetter(HeaderTypeCode(entry.header).value_or(0));
    std::string extension = letter ? std::string(".85") + letter : std::string(".85");
    std::string name = base + extension;
    // Names are compared in lower case but written as they are. With "A.85n" taken, "a.85n"
    // collides and becomes "a-2.85n". Each candidate is tested again, so if a variable's own name
    // already gave "a-2.85n", the counter moves on to 3.
    for (int n = 2; taken.count(Lower(name)); ++n) name = base + "-" + std::to_string(n) + extension;
    taken.insert(Lower(name));
    targets.push_back(dir / name);
  }
  return targets;
}

// Only the path's side is lowered, so the extension must be passed in lower case and with its dot.
// A file named just ".85g" has no extension by the rules of std::filesystem, and so doesn't match.
bool HasExtension(const std::string& path, std::string_view extension) {
  return Lower(fs::path(path).extension().string()) == extension;
}

// Judges the name alone, so callers can ask before they read a single input.
bool RefusedGroupName(const std::string& path, std::ostream& err) {
  if (HasExtension(path, ".85g")) return false;
  err << path << ": a group of variables goes in a .85g file\nnothing written\n";
  return true;
}

// Missing parent folders are made as well.
bool MakeFolder(const fs::path& dir, std::ostream& err) {
  std::error_code error;
  // Must come first: create_directories returns false for a folder that is there already, which
  // would look like a failure below. A link to a folder passes, because is_directory follows
  // links.
  if (fs::is_directory(dir, error)) return true;
  // Anything else under that name, such as a plain file or a link that leads nowhere, is refused
  // rather than handed to create_directories.
  if (fs::exists(fs::symlink_status(dir, error)) || !fs::create_directories(dir, error)) {
    err << dir.string() << ": not a folder that can be written to\nnothing written\n";
    return false;
  }
  return true;
}

namespace {

// Bad files are reported on out among the good ones, since the report is what was asked for, and
// the loop goes on to the next file.
int Info(const Operands& operands, std::ostream& out) {
  int status = FilesExit::Done;
  for (const std::string& path : operands.names) {
    Loaded loaded = Load(path);
    if (!loaded.good) {
      out << BadLine(path, loaded);
      // The worst status wins whatever the order: a bad file (1) followed by an unreadable one (3)
      // gives 3, and so does the reverse.
      status = std::max(status, FailureStatus(loaded));
      continue;
    }
    out << path << ": " << KindOf(loaded.check.file) << ", " << loaded.looks << "\n";
    for (const VarFileEntry& entry : loaded.check.file.entries) out << EntryLine(entry, loaded.check.file.backup);
  }
  return status;
}

// Stricter than Info: a file whose format is right is also searched by NumberFault, so the same
// file can be listed there with status 0 and be called bad here.
int Check(const Operands& operands, std::ostream& out) {
  int status = FilesExit::Done;
  for (const std::string& path : operands.names) {
    Loaded loaded = Load(path);
    std::string fault = loaded.good ? NumberFault(loaded.check.file) : std::string();
    if (!fault.empty()) {
      out << path << ": bad, " << fault << " (" << loaded.looks << ")\n";
      status = std::max(status, FilesExit::Bad);
    } else if (loaded.good) {
      // Bytes after the end are mentioned but don't make the file bad.
      out << path << ": good" << (loaded.after.empty() ? "" : ", " + loaded.after) << "\n";
    } else {
      out << BadLine(path, loaded);
      status = std::max(status, FailureStatus(loaded));
    }
  }
  return status;
}

// Collects the entries of all inputs, in the order given, in one VarFile and encodes that at the
// end. The first input that fails ends the command, so the output is either the complete group or
// not touched.
int Group(const Operands& operands, std::ostream& out, std::ostream& err) {
  const std::string& output = operands.names[0];
  // The output is names[0]. Checking its extension first also catches a command line where OUT was
  // forgotten and a .85n input stands in its place.
  if (RefusedGroupName(output, err)) return FilesExit::Bad;
  VarFile group;
  for (std::size_t i = 1; i < operands.names.size(); ++i) {
    const std::string& path = operands.names[i];
    Loaded loaded = Load(path);
    if (!loaded.good) {
      err << BadLine(path, loaded) << "nothing written\n";
      return FailureStatus(loaded);
    }
    if (loaded.check.file.backup) {
      err << path << ": a memory backup can't go into a group\nnothing written\n";
      return FilesExit::Bad;
    }
    for (VarFileEntry& entry : loaded.check.file.entries) {
      // A calculator keeps one variable of a name and type: the second
      // would silently replace the first when the group is sent.
      for (const VarFileEntry& held : group.entries) {
        // Both name and type must agree, so a list and a matrix of one name may share the group.
        // The entries taken from this same input are in group already and are compared as well,
        // which finds a duplicate inside one file.
        if (HeaderName(held.header) == HeaderName(entry.header) &&
            HeaderTypeCode(held.header) == HeaderTypeCode(entry.header)) {
          err << path << ": " << HeaderLabel(entry.header).value_or("a variable")
              << " is in the group already\nnothing written\n";
          return FilesExit::Bad;
        }
      }
      // Moved after the comparisons above, which still need the entry's header; the loaded file
      // isn't used again.
      group.entries.push_back(std::move(entry));
    }
  }
  std::string why;
  // The encoder may refuse the entries as a whole even though each came from a good file. That is
  // a fault of the contents, hence Bad and not FileFailed.
  std::optional<Bytes> bytes = EncodeVarFile(group, &why);
  if (!bytes) {
    err << output << ": " << why << "\nnothing written\n";
    return FilesExit::Bad;
  }
  if (!WriteNewFile(output, *bytes, operands.force, why)) {
    err << why << "\nnothing written\n";
    return FilesExit::FileFailed;
  }
  out << output << ": " << KindOf(group) << " written\n";
  return FilesExit::Done;
}

// Works in stages: load, name the targets, encode, make the folder, look for files in the way,
// write. The stages that can refuse the contents come before the first one that changes the disk.
int Ungroup(const Operands& operands, std::ostream& out, std::ostream& err) {
  const std::string& input = operands.names[0];
  const fs::path dir = operands.names[1];
  Loaded loaded = Load(input);
  if (!loaded.good) {
    err << BadLine(input, loaded) << "nothing written\n";
    return FailureStatus(loaded);
  }
  if (loaded.check.file.backup) {
    err << input << ": a memory backup holds no variables to take apart\nnothing written\n";
    return FilesExit::Bad;
  }

  std::vector<fs::path> targets = UniqueTargets(dir, loaded.check.file.entries);

  // Every file is made before any is written, so that an entry the format
  // cannot hold alone leaves nothing behind.
  std::vector<Bytes> files;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::string why;
    // A VarFile with the backup flag off and a single entry, which is the single-variable form.
    std::optional<Bytes> bytes = EncodeVarFile({false, {loaded.check.file.entries[i]}}, &why);
    if (!bytes) {
      err << targets[i].string() << ": " << why << "\nnothing written\n";
      return FilesExit::Bad;
    }
    files.push_back(std::move(*bytes));
  }
  // After the encoding, so a group that can't be taken apart doesn't leave an empty folder.
  if (!MakeFolder(dir, err)) return FilesExit::FileFailed;
  if (!operands.force && AnyExists(targets, err)) return FilesExit::FileFailed;

  for (std::size_t i = 0; i < targets.size(); ++i) {
    const VarFileEntry& entry = loaded.check.file.entries[i];
    std::string why;
    // A failure here comes after earlier files may have been written. They stay, each named on
    // out, and so the message doesn't claim that nothing was written.
    if (!WriteNewFile(targets[i], files[i], operands.force, why)) {
      err << why << "\n";
      return FilesExit::FileFailed;
    }
    out << targets[i].string() << ": " << VarTypeName(HeaderTypeCode(entry.header).value_or(0)) << " \""
        << Printable(HeaderName(entry.header).value_or("")) << "\"\n";
  }
  return FilesExit::Done;
}

// Follows the pattern of Info: a bad file gets its line on out, the others their contents, and the
// highest status is returned.
int Show(const Operands& operands, std::ostream& out) {
  int status = FilesExit::Done;
  for (const std::string& path : operands.names) {
    Loaded loaded = Load(path);
    if (!loaded.good) {
      out << BadLine(path, loaded);
      status = std::max(status, FailureStatus(loaded));
      continue;
    }
    out << path << ": " << KindOf(loaded.check.file) << "\n" << ShowEntries(loaded.check.file);
  }
  return status;
}

// Writes one PNG per picture entry, whatever else the file holds.
int Picture(const Operands& operands, std::ostream& out, std::ostream& err) {
  const std::string& input = operands.names[0];
  const fs::path output = operands.names[1];
  // The pictures are PNGs; a name that promises another format is refused
  // rather than given PNG bytes.
  if (!HasExtension(output.string(), ".png")) {
    err << "ti85-files: " << output.string() << ": pictures are written as PNG only: name the file .png\n";
    return FilesExit::Usage;
  }
  Loaded loaded = Load(input);
  if (!loaded.good) {
    err << BadLine(input, loaded) << "nothing written\n";
    return FailureStatus(loaded);
  }
  std::string why;
  std::vector<PicturePng> pngs = PicturePngs(loaded.check.file, &why);
  // An empty list has two causes, told apart by why: a reason means a picture could not be made,
  // an empty string that the file has none.
  if (pngs.empty()) {
    err << input << ": " << (why.empty() ? "holds no picture" : why) << "\nnothing written\n";
    return FilesExit::Bad;
  }
  // One picture goes to OUT.png; several to OUT-1.png, OUT-2.png and so on.
  std::vector<fs::path> targets;
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    fs::path target = output;
    if (pngs.size() > 1) {
      // The number goes before the extension, whose spelling is kept: with two pictures
      // "out/p.PNG" becomes "out/p-1.PNG" and "out/p-2.PNG". The plain output name is then not
      // written at all.
      target.replace_filename(output.stem().string() + "-" + std::to_string(i + 1) + output.extension().string());
    }
    targets.push_back(target);
  }
  // Tests the numbered names, not the one the user gave, so this has to wait until the pictures
  // are counted.
  if (!operands.force && AnyExists(targets, err)) return FilesExit::FileFailed;
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    if (!WriteNewFile(targets[i], pngs[i].png, operands.force, why)) {
      err << why << "\n";
      return FilesExit::FileFailed;
    }
    out << targets[i].string() << ": picture \"" << pngs[i].name << "\"\n";
  }
  return FilesExit::Done;
}

// program [--force] TEXT -o OUT [--name NAME], options in any order.
int Program(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Empty means not given for all three, so an empty word on the command line counts as a missing
  // one.
  std::string text, output, name;
  bool force = false, optionsDone = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool valued = !optionsDone && (arg == "-o" || arg == "--name");
    // The next word is taken whatever it looks like, so a value may begin with '-'. When the
    // option is the last word there is none to take; valued stays set and the last branch reports
    // it.
    if (valued && i + 1 < args.size()) {
      (arg == "-o" ? output : name) = args[++i];
    } else if (!optionsDone && (arg == "--force" || arg == "-f")) {
      force = true;
    } else if (!optionsDone && arg == "--") {
      optionsDone = true;
    } else if (!valued && (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") && text.empty()) {
      // Accepts one word: once text is filled, another fails the condition and is reported as one
      // too many. A lone "-" is a word here, not an option.
      text = arg;
    } else {
      // The order matters: a valued option also begins with '-' and would otherwise be called
      // unknown.
      if (valued)
        err << "ti85-files: " << arg << " needs a value\n";
      else if (!optionsDone && !arg.empty() && arg[0] == '-' && arg != "-")
        err << "ti85-files: unknown option " << arg << "\n";
      else
        err << "ti85-files: program takes one text file; " << arg << " is one too many\n";
      err << Usage;
      return FilesExit::Usage;
    }
  }
  if (text.empty() || output.empty()) {
    err << "ti85-files: program needs " << (text.empty() ? "the program's text file" : "-o OUT.85p") << "\n"
        << Usage;
    return FilesExit::Usage;
  }
  // "games/HELLO.85p" gives the name "HELLO". Whether the name suits the calculator is left to
  // ProgramFile.
  if (name.empty()) name = fs::path(output).stem().string();
  std::string why;
  std::optional<Bytes> source = ReadFileCapped(text, MaxProgramText, &why);
  if (!source) {
    err << text << ": can't be read: " << why << "\nnothing written\n";
    return FilesExit::FileFailed;
  }
  std::optional<Bytes> file =
      ProgramFile(std::string_view(reinterpret_cast<const char*>(source->data()), source->size()), name, &why);
  if (!file) {
    err << text << ": " << why << "\nnothing written\n";
    return FilesExit::Bad;
  }
  if (!WriteNewFile(output, *file, force, why)) {
    err << why << "\nnothing written\n";
    return FilesExit::FileFailed;
  }
  out << output << ": program \"" << name << "\" written\n";
  return FilesExit::Done;
}

}  // namespace

const char* Ti85FilesUsage() { return Usage; }

// Neither '/' nor '.' is kept, so the result is a single path component with no extension of its
// own, and callers can append theirs.
std::string SafeFileName(const std::string& name) {
  std::string safe;
  for (unsigned char c : name) {
    // Counts bytes of the base name; the counter and extension that callers add come on top of the
    // limit.
    if (safe.size() == MaxBaseName) break;
    // isalnum follows the locale and may accept bytes from 80h up; the second test keeps the
    // result plain ASCII.
    bool keep = std::isalnum(c) && c < 0x80;
    // Tested against what has been built so far: "a-b" stays as it is, "-x" becomes "_x". A file
    // name starting with '-' could be taken for an option by other commands.
    keep = keep || c == '_' || (c == '-' && !safe.empty());
    safe += keep ? static_cast<char>(c) : '_';
  }
  return safe.empty() ? "unnamed" : safe;
}

// Help and version are settled first and ignore further words. The commands with options that take
// values parse args themselves, and the rest share ParseOperands and the operand count below.
int RunTi85Files(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "ti85-files: no command given\n" << Usage;
    return FilesExit::Usage;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    out << Usage << ValueHelp << ProgramHelp << SpellingsHelp();
    return FilesExit::Done;
  }
  if (command == "--version") {
    out << VersionLine("ti85-files");
    return FilesExit::Done;
  }
  // These get args with the command still at index 0, which their parsers skip.
  if (command == "program") return Program(args, out, err);
  if (command == "make") return MakeCommand(args, out, err);
  if (command == "csv") return CsvCommand(args, out, err);
  if (command == "unbackup") return UnbackupCommand(args, out, err);
  // Decides whether --force is accepted: "info --force" is an unknown option, since info writes
  // nothing.
  bool writes = command == "group" || command == "ungroup" || command == "picture";
  bool known = writes || command == "info" || command == "check" || command == "show";
  Operands operands = ParseOperands(args, writes);
  std::size_t count = operands.names.size();
  // Two names exactly for ungroup and picture, two or more for group (the output and an input),
  // one or more for the others. The commands index names[0] and names[1] without a check, relying
  // on this.
  bool countOk = command == "ungroup" || command == "picture" ? count == 2 : command == "group" ? count >= 2 : count >= 1;
  // Tested before the options and the count, so a mistyped command is named as the fault and not
  // its operands.
  if (!known) {
    err << "ti85-files: unknown command " << command << "\n" << Usage;
    return FilesExit::Usage;
  }
  if (!operands.bad.empty() || !countOk) {
    if (!operands.bad.empty()) {
      err << "ti85-files: unknown option " << operands.bad << "\n";
    } else if (command == "ungroup" || command == "picture") {
      err << "ti85-files: " << command << " takes two names, FILE and " << (command == "picture" ? "OUT.png" : "DIR")
          << ", not " << count << "\n";
    } else if (command == "group") {
      err << "ti85-files: group takes OUT.85g and at least one file to put in it\n";
    } else {
      err << "ti85-files: " << command << " takes at least one file\n";
    }
    err << Usage;
    return FilesExit::Usage;
  }
  if (command == "info") return Info(operands, out);
  if (command == "check") return Check(operands, out);
  if (command == "group") return Group(operands, out, err);
  if (command == "show") return Show(operands, out);
  if (command == "picture") return Picture(operands, out, err);
  // No test is needed: known let six commands through and five have returned above. A new command
  // added to known needs its own line before this one.
  return Ungroup(operands, out, err);
}
