// ti85-files make, csv and unbackup as a user runs them: the files they
// write, what they say, and what they refuse without writing anything.
#include "tools/ti85_files/value_commands.h"

#include <gtest/gtest.h>

#include "tests/support/test_files.h"
#include "tests/ti85_vars/var_file_fixtures.h"
#include "tests/tools/ti85_files/ti85_files_fixture.h"
#include "ti85_vars/var_make.h"

namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Runs the make, csv and unbackup commands through the inherited Run and checks each run three
// ways: its exit status, the exact text in out_ and err_, and the files left under root_. The text
// comparisons take out_ and err_ to hold the latest run's words alone, so they must follow the run
// they judge. Files are read back through EntryOf and compared with what MakeValue gives for the
// same text. Several tests build on files their earlier runs made, so the order of runs within a
// test matters. Status 0 is done, 1 is refused or incomplete, and 3 is an output that already
// exists.
class ValueCommands : public Ti85Files {
 protected:
  // Only joins the name to root_ and creates nothing, so it also serves for outputs that must not
  // exist yet.
  std::string Path(const std::string& name) const { return (root_ / name).string(); }
  std::string PutText(const std::string& name, const std::string& text) {
    return Put(name, Bytes(text.begin(), text.end()));
  }
  // The one entry of a good file.
  VarFileEntry EntryOf(const std::string& path) {
    VarFileCheck check = ReadVarFile(*ReadWholeFile(path));
    // EXPECT, not ASSERT: a gtest ASSERT returns without a value, which a function returning an
    // entry can't do. A bad file is recorded as a failure under its path, and the caller gets an
    // empty entry.
    EXPECT_TRUE(check.ok()) << path;
    return check.ok() ? check.file.entries.at(0) : VarFileEntry{};
  }
};

TEST_F(ValueCommands, MakeWritesTheCalculatorsBytes) {
  std::string output = Path("L1.85l");
  ASSERT_EQ(Run({"make", "L1", "{1,2.5,-3}", "-o", output}), 0) << err_.str();
  EXPECT_EQ(out_.str(), output + ": real list \"L1\" written\n");
  VarFileEntry entry = EntryOf(output);
  // The first two bytes are the data size, low byte first: 2 bytes of element count and three
  // reals of 10 bytes make 32. Then come the type (0x04, a real list), the length of the name and
  // the name itself.
  EXPECT_EQ(entry.header, (Bytes{32, 0, 0x04, 2, 'L', '1'}));
  EXPECT_EQ(entry.parts[0], MakeValue("{1,2.5,-3}").data);

  // A negative number is a value, not an option; .85k makes a constant.
  ASSERT_EQ(Run({"make", "C", "-1.5E-7", "-o", Path("C.85K")}), 0) << err_.str();
  // Byte 2 of the header is the type. The same text would otherwise make a plain real, so it is
  // the extension that decides here, and in capitals too.
  EXPECT_EQ(EntryOf(Path("C.85K")).header[2], 0x08);

  // Into a folder: the name and the type's extension.
  ASSERT_EQ(Run({"make", "Z", "(1,-2)", "-o", Path("vars") + "/"}), 0) << err_.str();
  EXPECT_EQ(Listing(root_ / "vars"), std::vector<std::string>{"Z.85c"});
  // No trailing slash this time: the run before has left vars in place as a folder.
  ASSERT_EQ(Run({"make", "M", "[[1,2][3,4]]", "-o", Path("vars")}), 0) << err_.str();
  EXPECT_EQ(Listing(root_ / "vars"), (std::vector<std::string>{"M.85m", "Z.85c"}));

  // make, then show, gives back the text.
  ASSERT_EQ(Run({"show", output}), 0);
  // The value comes back in show's notation, not as typed: spaces for the commas and a raised
  // minus for the hyphen.
  EXPECT_EQ(out_.str(), output + ": single variable\n  L1 (real list, 3 elements): {1 2.5 ⁻3}\n");
}

TEST_F(ValueCommands, MakeRefusesAndWritesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Columns count from 1 and the value is echoed two spaces in, so the caret for column 4 of {1,,2
  // stands after 2 + 3 = 5 spaces. That value also lacks its closing brace, but only the first
  // problem is told.
  const Case cases[] = {
      {{"make", "L1", "{1,,2", "-o", Path("L1.85l")},
       "ti85-files make: column 4: a number is missing\n  {1,,2\n     ^\nnothing written\n"},
      {{"make", "L1", "{1,2}", "-o", Path("L1.85m")}, Path("L1.85m") + ": a real list goes in a .85l file\nnothing written\n"},
      {{"make", "A", "2", "-o", Path("A.txt")},
       Path("A.txt") + ": a real goes in a .85n (or, as a constant, a .85k) file\nnothing written\n"},
      {{"make", "TOOLONGNAME", "2", "-o", Path("A.85n")},
       "\"TOOLONGNAME\" can't be a TI-85 name (1 to 8 letters and digits, a letter first)\nnothing written\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 1) << c.args[2];
    EXPECT_EQ(err_.str(), c.err);
  }
  // This has to come before the runs below, which do write into root_.
  EXPECT_EQ(Listing(root_), std::vector<std::string>{});

  ASSERT_EQ(Run({"make", "A", "1", "-o", Path("A.85n")}), 0);
  // A different value from the first run's, so that the data read back at the end shows that
  // --force really replaced the file.
  EXPECT_EQ(Run({"make", "A", "2", "-o", Path("A.85n")}), 3);
  EXPECT_EQ(err_.str(), Path("A.85n") + " exists (--force overwrites it)\nnothing written\n");
  EXPECT_EQ(Run({"make", "--force", "A", "2", "-o", Path("A.85n")}), 0);
  EXPECT_EQ(EntryOf(Path("A.85n")).parts[0], MakeValue("2").data);
}

// Where the file's type or the value says a string, the message says how a
// string is written.
TEST_F(ValueCommands, MakeSaysStringsGoInDoubleQuotes) {
  // The cases differ in what gives the string away: the .85s extension, the text itself when the
  // output is only a folder, and the extension again when 12 would pass as a real. The last has
  // neither, a .85n file and a text that starts as a number, so it must get no advice. In the
  // advice for it's, the shell's single quotes are closed, an escaped quote is put in, and they
  // are opened again.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"make", "S", "HELLO", "-o", Path("S.85s")},
       "ti85-files make: column 1: a number is expected, not \"H\"\n  HELLO\n  ^\n"
       "a string goes in double quotes: '\"HELLO\"'\nnothing written\n"},
      {{"make", "S", "it's", "-o", Path("vars/")},
       "ti85-files make: column 1: a number is expected, not \"i\"\n  it's\n  ^\n"
       "a string goes in double quotes: '\"it'\\''s\"'\nnothing written\n"},
      {{"make", "S", "12", "-o", Path("S.85s")},
       Path("S.85s") + ": a real goes in a .85n (or, as a constant, a .85k) file\n"
                       "a string goes in double quotes: '\"12\"'\nnothing written\n"},
      {{"make", "A", "1.5x", "-o", Path("A.85n")},
       "ti85-files make: column 4: \"x\" follows the end of the value\n  1.5x\n     ^\nnothing written\n"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_EQ(Run(args), 1) << args[2];
    EXPECT_EQ(err_.str(), message);
  }
  EXPECT_EQ(Listing(root_), std::vector<std::string>{});
}

// A value with no number where a number belongs: csv refuses it, check
// calls it bad, show says so under it; each names the element.
TEST_F(ValueCommands, ElementsThatAreNoNumberAreNamed) {
  MadeValue list = MakeValue("{1,2,3}");
  // Past the 2 bytes of element count and two whole reals, at 2 + 2 * 10 = 22, the third element
  // begins.
  list.data[2 + 2 * RealSize] = 0xFF;  // L1(3) undefined
  std::string why;
  // The file is encoded after the byte is changed, so its checksum agrees with the changed data.
  // That is why check can report a good checksum and still call the file bad.
  std::string path = Put("L1.85l", *SingleVariableFile("L1", list.typeCode, list.data, &why));
  EXPECT_EQ(Run({"csv", path}), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), path + ": L1(3) is undefined: there is no number to write\nnothing written\n");
  EXPECT_EQ(Run({"check", path}), 1);
  EXPECT_EQ(out_.str(), path + ": bad, L1(3) is undefined (signature good, checksum good)\n");
  // show only displays, so an undefined element is no failure for it, while csv and check give 1
  // for the same file.
  EXPECT_EQ(Run({"show", path}), 0);
  EXPECT_EQ(out_.str(), path + ": single variable\n  L1 (real list, 3 elements): {1 2 undefined}\n"
                               "    (not a value the calculator holds: L1(3) is undefined)\n");

  // A matrix's data starts with its columns, then its rows: 0 and 5 give five rows of nothing,
  // with no elements to follow.
  std::string empty = Put("M.85m", *SingleVariableFile("M", 0x06, Bytes{0, 5}, &why));
  EXPECT_EQ(Run({"csv", empty}), 1);
  EXPECT_EQ(err_.str(), empty + ": M is a matrix of 5 rows and no columns: there is no number to write\nnothing written\n");
}

TEST_F(ValueCommands, CsvBothWays) {
  // The blank line counts as a row in the messages: the header is row 1, the blank is row 2, and
  // the numbers start at row 3.
  std::string sheet = PutText("marks.csv", "name,mark\n\n1,2\n3,4\n5,6\n");
  std::string output = Path("M.85m");
  ASSERT_EQ(Run({"make", "M", "--csv", sheet, "-o", output}), 0) << err_.str();
  EXPECT_EQ(out_.str(), sheet + ": cells separated by commas\n" + sheet + ": row 1 skipped: a header\n" + sheet +
                            ": 1 blank line skipped (row 2)\n" + output + ": real matrix \"M\" written\n");
  EXPECT_EQ(EntryOf(output).parts[0], MakeValue("[[1,2][3,4][5,6]]").data);

  ASSERT_EQ(Run({"csv", output}), 0);
  EXPECT_EQ(out_.str(), "1,2\n3,4\n5,6\n");
  ASSERT_EQ(Run({"csv", output, "-o", Path("back.csv")}), 0);
  EXPECT_EQ(out_.str(), Path("back.csv") + ": written\n");
  EXPECT_EQ(*ReadWholeFile(Path("back.csv")), Bytes({'1', ',', '2', '\n', '3', ',', '4', '\n', '5', ',', '6', '\n'}));
  EXPECT_EQ(Run({"csv", output, "-o", Path("back.csv")}), 3);

  ASSERT_EQ(Run({"make", "L", "--csv", Path("back.csv"), "--matrix", "-o", Path("again.85m")}), 0);
  // Only the parts are compared, because the headers differ in the variable's name, L against M.
  EXPECT_EQ(EntryOf(Path("again.85m")).parts, EntryOf(output).parts);

  // Text below rows of numbers is an error, not a header to skip as in marks.csv.
  std::string bad = PutText("bad.csv", "1\n2\nx2\n");
  EXPECT_EQ(Run({"make", "L", "--csv", bad, "-o", Path("L.85l")}), 1);
  EXPECT_EQ(err_.str(), bad + ": row 3, column 1: \"x2\" is not a number\nnothing written\n");
  EXPECT_FALSE(fs::exists(Path("L.85l")));

  ASSERT_EQ(Run({"make", "P", "\"x\"", "-o", Path("P.85s")}), 0);
  std::string group = Path("two.85g");
  // group takes the file it writes first, so output, the matrix made above, is one of its inputs
  // here.
  ASSERT_EQ(Run({"group", group, output, Path("P.85s")}), 0);
  EXPECT_EQ(Run({"csv", group}), 1);
  EXPECT_EQ(err_.str(), group + ": a group of 2 variables has no CSV form; csv takes one variable (ungroup takes it "
                                "apart)\nnothing written\n");
}

TEST_F(ValueCommands, UnbackupWritesEachVariableOfTheCorpusBackup) {
  SKIP_WITHOUT_CORPUS();
  std::string backup = (Corpus / "ti85/tilibs_backup.86b").string();
  fs::path dir = root_ / "out";
  ASSERT_EQ(Run({"unbackup", backup, dir.string()}), 0) << err_.str();
  std::vector<std::string> files = Listing(dir);
  EXPECT_EQ(files.size(), 26u);
  // Two variables named x and X: unique within the run, as ungroup names them.
  EXPECT_NE(std::find(files.begin(), files.end(), "X.85n"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "x-2.85n"), files.end());
  const std::string out = out_.str();
  // Compares only what was printed before the path of y.85n. The cut falls inside that path, which
  // is why the expected text ends with root_ and a slash.
  EXPECT_EQ(out.substr(0, out.find("out/y.85n")),
            (dir / "xStat.85l").string() + ": list \"xStat\"\n" + (dir / "yStat.85l").string() + ": list \"yStat\"\n" +
                "Ans (real): skipped, one of the calculator's own variables\n"
                "# (program): skipped, one of the calculator's own variables\n"
                "! (program): skipped, one of the calculator's own variables\n" +
                root_.string() + "/");
  std::vector<std::string> paths;
  for (const std::string& name : files) paths.push_back((dir / name).string());
  std::vector<std::string> check = {"check"};
  check.insert(check.end(), paths.begin(), paths.end());
  EXPECT_EQ(Run(check), 0) << out_.str();

  // A second run replaces nothing unless forced.
  EXPECT_EQ(Run({"unbackup", backup, dir.string()}), 3);
  // xStat.85l is the first file the run would write, so it is the one named, and the run stops
  // with nothing replaced.
  EXPECT_EQ(err_.str(), (dir / "xStat.85l").string() + " exists (--force overwrites it)\nnothing written\n");
  EXPECT_EQ(Run({"unbackup", "--force", backup, dir.string()}), 0);

  std::string group = Path("all.85g");
  ASSERT_EQ(Run({"unbackup", backup, "--group", group}), 0) << err_.str();
  EXPECT_NE(out_.str().find(group + ": group of 26 variables written\n"), std::string::npos);
  VarFileCheck all = ReadVarFile(*ReadWholeFile(group));
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all.file.entries.size(), 26u);
  // Both ways out of a backup must give the same data: the group's last entry is compared with the
  // file the folder run wrote for it.
  EXPECT_EQ(all.file.entries.back().parts, EntryOf((dir / "PASSAGE.85m").string()).parts);
}

TEST_F(ValueCommands, UnbackupRefusesWhatIsNoBackup) {
  SKIP_WITHOUT_CORPUS();
  std::string group = (Corpus / "ti85/tilibs_GROUP.85G").string();
  EXPECT_EQ(Run({"unbackup", group, Path("out")}), 1);
  EXPECT_EQ(err_.str(), group + ": not a memory backup (ungroup takes a group apart)\nnothing written\n");
  // The refusal comes before the output folder is made.
  EXPECT_FALSE(fs::exists(Path("out")));
  // A group goes under a group's name.
  EXPECT_EQ(Run({"unbackup", (Corpus / "ti85/tilibs_backup.86b").string(), "--group", Path("g.txt")}), 1);
  EXPECT_EQ(err_.str(), Path("g.txt") + ": a group of variables goes in a .85g file\nnothing written\n");
  EXPECT_EQ(Listing(root_), std::vector<std::string>{});
}

// A backup whose user memory runs past FFFFh: show and unbackup say so, and
// the variable whose address wrapped is not taken out.
TEST_F(ValueCommands, ABackupPastFFFFhIsSaidAndItsWrappedVariableSkipped) {
  const Bytes user = Concat({MakeValue("1").data, MakeValue("2").data});
  Bytes table;  // in the order the calculator reads it: type, address, name length, name
  // A's 10 bytes at FFF6h end exactly at FFFFh, so B, right behind it, gets the address 10000h cut
  // to 16 bits: 0000h. Of the 20 bytes of user memory, 10 lie past the end.
  for (const auto& [address, name] : {std::pair{0xFFF6, 'A'}, std::pair{0x0000, 'B'}}) {
    table.push_back(0x00);
    Le16(table, address);
    table.push_back(1);
    table.push_back(std::uint8_t(name));
  }
  // The table was built in reading order and is stored reversed, since the calculator reads it
  // from its end backwards. Each entry takes 1 + 2 + 1 + 1 = 5 bytes, so two make the 10 that show
  // reports.
  const VarFile file{true, {{BackupHeader(16, std::uint16_t(user.size()), std::uint16_t(table.size()), 0xFFF6),
                             {Bytes(16, 0), user, Bytes(table.rbegin(), table.rend())}}}};
  const std::string backup = Put("past.85b", *EncodeVarFile(file, nullptr));
  const std::string warning = "the user memory runs 10 bytes past FFFFh, the end of the TI-85's memory, so the "
                              "addresses of what lies beyond have wrapped";

  EXPECT_EQ(Run({"show", backup}), 0);
  EXPECT_EQ(out_.str(), backup + ": memory backup\n"
                                 "  memory backup: system area 16 bytes, user memory 20 bytes at FFF6h, variable table "
                                 "10 bytes, 2 variables\n"
                                 "  (" + warning + ")\n"
                                 "    A  real, 10 bytes\n"
                                 "    B  real, size unknown\n");

  // Status 1 here doesn't mean nothing was written: A is taken out all the same, and the status
  // tells that B was left behind.
  EXPECT_EQ(Run({"unbackup", backup, Path("out")}), 1);
  EXPECT_EQ(err_.str(), backup + ": " + warning + "\n1 variable could not be taken out\n");
  EXPECT_EQ(out_.str(), Path("out/A.85n") + ": real \"A\"\nB (real): skipped, its data's address 0000h has wrapped past "
                                            "FFFFh\n");
  EXPECT_EQ(Listing(Path("out")), std::vector<std::string>{"A.85n"});
}

}  // namespace
