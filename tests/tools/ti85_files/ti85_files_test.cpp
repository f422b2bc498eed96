/*
 * Runs the commands inside the test process through the fixture's Run and compares exit status,
 * exact text and the files left on disk. The statuses form one scheme: 0 for success, 1 for input
 * that is bad or refused, 2 for wrong usage, 3 for a file that can't be read or written. Inputs
 * are built from bytes or taken from the corpus, and tests that need the corpus begin by skipping
 * themselves when it isn't there. The last two tests start the built program instead, since its
 * real exit status and a failing standard output can't be seen through Run.
 */
#include "tools/ti85_files/ti85_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/support/test_files.h"
#include "tests/ti85_vars/var_file_fixtures.h"
#include "tests/tools/ti85_files/ti85_files_fixture.h"
#include "ti85_vars/var_file.h"

namespace {

using namespace fixtures;
namespace fs = std::filesystem;


// The checksum ends the file, so flipping one bit of the last byte spoils it and nothing else: the
// signature and sizes stay right, and messages say "signature good, checksum bad".
Bytes BadChecksum() {
  Bytes file = StringFile();
  file.back() ^= 0x40;
  return file;
}

TEST_F(Ti85Files, InfoShowsKindEntriesAndChecks) {
  SKIP_WITHOUT_CORPUS();
  std::string bad = Put("bad.85s", BadChecksum());
  std::string group = (Corpus / "ti85/tilibs_GROUP.85G").string();
  std::string backup = (Corpus / "ti85/tilibs_backup.86b").string();
  EXPECT_EQ(Run({"info", group, backup}), 0);
  EXPECT_EQ(out_.str(), group + ": group of 2 variables, signature good, checksum good\n" +
                            "  real \"A\", header 5 bytes, data 10 bytes\n" +
                            "  real \"B\", header 5 bytes, data 10 bytes\n" + backup +
                            ": memory backup, signature good, checksum good\n" +
                            "  memory backup, header 9 bytes, parts 2225, 6579 and 218 bytes\n");

  std::string other = (Corpus / "other/tilibs_math.82p").string();
  Bytes whole = StringFile();
  // Sixty bytes keep the signature but end inside the data section, so the checksum is missing
  // rather than bad.
  std::string cut = Put("cut.85s", Bytes(whole.begin(), whole.begin() + 60));
  // The name is the byte 0x01, a q and a double quote. Info prints the first and last as \x01 and
  // \x22, so a name can neither send control bytes to the terminal nor close its own quotes. The
  // header is 4 + 3 = 7 bytes, against 4 + 4 = 8 for STR1.
  std::string odd = Put("odd.85s", StringFile("\x01q\"", "x"));
  Bytes padded = whole;
  padded.insert(padded.end(), 12, 0x1A);  // what some transfer programs leave after the checksum
  std::string longer = Put("longer.85s", padded);
  // One bad file sets the status to 1 but doesn't stop the run: the files after it are still
  // reported, in the order given.
  EXPECT_EQ(Run({"info", bad, other, cut, odd, longer}), 1);
  EXPECT_EQ(out_.str(), bad + ": bad, has a bad checksum (signature good, checksum bad)\n" + other +
                            ": bad, a TI-82 file, not a TI-85 one\n" + cut +
                            ": bad, is shorter than its data section (signature good, checksum missing)\n" + odd +
                            ": single variable, signature good, checksum good\n" +
                            "  string \"\\x01q\\x22\", header 7 bytes, data 3 bytes\n" + longer +
                            ": single variable, signature good, checksum good, 12 bytes after the end\n" +
                            "  string \"STR1\", header 8 bytes, data 4 bytes\n");
  // Checked alone, because the status 1 above came from the other files; bytes after the end are
  // mentioned but don't make a file bad.
  EXPECT_EQ(Run({"check", longer}), 0);
  EXPECT_EQ(out_.str(), longer + ": good, 12 bytes after the end\n");
}

// These paths must be turned down by their kind or size before any reading: /dev/zero never ends,
// so a command that read it to the end would not return.
TEST_F(Ti85Files, RefusesUnreadWhatCannotBeAVariableFile) {
  // Makes a file of the given size by stretching an empty one, which fills it with zeros.
  auto sized = [&](const char* name, std::size_t size) {
    std::string path = (root_ / name).string();
    fs::resize_file(Put(name, {}), size);
    return path;
  };
  struct Case {
    std::string path;
    std::string line;
    int status;  // 3: the file can't be read, 1: it is bad
  };
  // The last two cases sit on either side of the limit. One byte over VarFileMaxSize is refused
  // for its size with status 3; exactly VarFileMaxSize is read, and its zeros then fail as a
  // format with status 1.
  const Case cases[] = {
      {"/dev/zero", "/dev/zero: bad, can't be read: it is not a regular file\n", 3},
      {root_.string(), root_.string() + ": bad, can't be read: it is a folder\n", 3},
      {sized("huge.85s", VarFileMaxSize + 1),
       (root_ / "huge.85s").string() + ": bad, can't be read: it is larger than 65594 bytes\n", 3},
      {sized("full.85s", VarFileMaxSize),
       (root_ / "full.85s").string() + ": bad, isn't in TI85 format (signature bad)\n", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run({"info", c.path}), c.status) << c.path;
    EXPECT_EQ(out_.str(), c.line);
  }
}

TEST_F(Ti85Files, CheckSucceedsOnlyWhenEveryFileIsGood) {
  SKIP_WITHOUT_CORPUS();
  std::string good = (Corpus / "ti85/vroom_slvl_P.85S").string();
  std::string bad = Put("bad.85s", BadChecksum());
  std::string missing = (root_ / "missing.85s").string();
  struct Case {
    std::vector<std::string> files;
    int status;
  };
  // The gravest result decides, not the last one: a missing file gives 3 whether a good or a bad
  // file follows it, and one bad file among good ones gives 1.
  const Case cases[] = {
      {{good}, 0}, {{good, (Corpus / "ti85/tilibs_backup.86b").string()}, 0},
      {{good, bad}, 1}, {{missing, good}, 3}, {{root_.string()}, 3}, {{missing, bad}, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(Run(args), c.status) << out_.str();
  }
  Run({"check", good, bad});
  EXPECT_EQ(out_.str(), good + ": good\n" + bad + ": bad, has a bad checksum (signature good, checksum bad)\n");
}

TEST_F(Ti85Files, GroupJoinsVariablesInOrder) {
  SKIP_WITHOUT_CORPUS();
  std::string a = (Corpus / "ti85/tilibs_AA.85N").string();
  std::string p = (Corpus / "ti85/vroom_slvl_P.85S").string();
  std::string b = (Corpus / "ti85/tilibs_BB.85N").string();
  std::string out = (root_ / "all.85g").string();
  // The output comes first, then the inputs, given as p, A, B so that sorting by name or type
  // would show in the check below.
  ASSERT_EQ(Run({"group", out, p, a, b}), 0) << err_.str();
  EXPECT_EQ(out_.str(), out + ": group of 3 variables written\n");
  VarFileCheck check = ReadVarFile(*ReadWholeFile(out));
  // Reading the result back proves that the sizes and the checksum were written for the new,
  // joined section.
  ASSERT_TRUE(check.ok()) << check.tail;
  std::vector<std::string> names;
  for (const VarFileEntry& entry : check.file.entries) names.push_back(*HeaderName(entry.header));
  EXPECT_EQ(names, (std::vector<std::string>{"p", "A", "B"}));
}

TEST_F(Ti85Files, GroupOverwritesOnlyWhenForced) {
  SKIP_WITHOUT_CORPUS();
  std::string a = (Corpus / "ti85/tilibs_AA.85N").string();
  std::string b = (Corpus / "ti85/tilibs_BB.85N").string();
  // Four bytes that are no variable file, so any change to them shows, and so does an attempt to
  // read the old file as a group.
  std::string out = Put("old.85g", {'k', 'e', 'e', 'p'});
  EXPECT_EQ(Run({"group", out, a, b}), 3);
  EXPECT_EQ(err_.str(), out + " exists (--force overwrites it)\nnothing written\n");
  EXPECT_EQ(*ReadWholeFile(out), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(Run({"group", "--force", out, a, b}), 0) << err_.str();
  EXPECT_EQ(ReadVarFile(*ReadWholeFile(out)).file.entries.size(), 2u);
}

TEST_F(Ti85Files, GroupRefusesAndWritesNothing) {
  SKIP_WITHOUT_CORPUS();
  std::string a = (Corpus / "ti85/tilibs_AA.85N").string();
  // Each big file is valid alone. BIG takes 2 + 7 bytes for its counted header and 2 + 40000 for
  // its data, 40011 in all; BIG2 has one letter more and takes 40012. Together that is the 80023
  // in the message, over the 65535 limit.
  Bytes big = FileWithSection(Concat({Counted(VarHeader(40000, 0x0C, "BIG")), Counted(Bytes(40000, 7))}));
  std::string bigFile = Put("big.85s", big);
  std::string otherBig =
      Put("big2.85s", FileWithSection(Concat({Counted(VarHeader(40000, 0x0C, "BIG2")), Counted(Bytes(40000, 7))})));
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::string message;
  };
  // In the first three cases a good file comes before the one refused, so a group written piece by
  // piece would leave a file behind. The message names the input at fault, but for the size it
  // names the output, as no single input is to blame.
  const Case cases[] = {
      {"a backup", {a, (Corpus / "ti85/tilibs_backup.86b").string()},
       (Corpus / "ti85/tilibs_backup.86b").string() + ": a memory backup can't go into a group\n"},
      {"a bad file", {a, (Corpus / "other/tilibs_group.86g").string()},
       (Corpus / "other/tilibs_group.86g").string() + ": bad, a TI-86 file, not a TI-85 one\n"},
      {"the same variable twice", {a, (Corpus / "ti85/tilibs_GROUP.85G").string()},
       (Corpus / "ti85/tilibs_GROUP.85G").string() + ": real 'A' is in the group already\n"},
      {"too much for one file", {bigFile, otherBig},
       (root_ / "out.85g").string() +
           ": The transfer holds 80023 bytes, more than the 65535 bytes one file can hold.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"group", (root_ / "out.85g").string()};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    EXPECT_EQ(Run(args), 1) << c.what;
    EXPECT_EQ(err_.str(), c.message + "nothing written\n") << c.what;
    // Also keeps the cases apart: a file left by one would make the next fail for being in the
    // way.
    EXPECT_FALSE(fs::exists(root_ / "out.85g")) << c.what;
  }
  // A group goes under a group's name, as make puts each type under its own.
  std::string text = (root_ / "out.txt").string();
  // The ending of the output name is checked, and a wrong one is a refusal with status 1, not
  // wrong usage with status 2.
  EXPECT_EQ(Run({"group", text, a}), 1);
  EXPECT_EQ(err_.str(), text + ": a group of variables goes in a .85g file\nnothing written\n");
  EXPECT_FALSE(fs::exists(text));
}

// Names come from inside files and may hold any byte. Bytes outside letters, digits, - and _
// become _, one for one, so "../up" turns into "___up". A dash is kept except in front, where the
// name would look like an option. An empty name becomes "unnamed", and a long one is cut to 64
// bytes.
TEST(SafeFileName, KeepsOnlyHarmlessBytes) {
  // "\xC1" and "1" are separate literals because a hex escape takes in all hex digits that follow.
  // The length 3 is given because a string made from a bare literal would stop at the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"Str1", "Str1"}, {"", "unnamed"},     {"../up", "___up"}, {"a/b", "a_b"},
      {".", "_"},       {"-rf", "_rf"},      {"x-y_z", "x-y_z"}, {"\xC1" "1", "_1"},
      {std::string("a\0b", 3), "a_b"},       {std::string(100, 'n'), std::string(64, 'n')},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe) << name;
}

TEST_F(Ti85Files, UngroupWritesEachVariableInsideTheFolder) {
  // Each entry tries one rule for file names: a path leading out of the folder, two names that
  // become equal once cleaned, an empty name, a type without an ending of its own, and two names
  // that differ only in case.
  std::string input = Put("odd.85g", FileWithSection(Concat({
                                         Counted(VarHeader(2, 0x0C, "../up")), Counted({1, 2}),
                                         Counted(VarHeader(1, 0x12, "a/b")), Counted({3}),
                                         Counted(VarHeader(1, 0x12, "a?b")), Counted({4}),
                                         Counted(VarHeader(1, 0x00, "")), Counted({5}),
                                         Counted(VarHeader(1, 0x2B, "W")), Counted({6}),
                                         Counted(VarHeader(1, 0x00, "R")), Counted({7}),
                                         Counted(VarHeader(1, 0x00, "r")), Counted({8}),
                                     })));
  fs::path dir = root_ / "vars";
  ASSERT_EQ(Run({"ungroup", input, dir.string()}), 0) << err_.str();
  // "a/b" and "a?b" both clean to a_b, so the second gets -2. R and r clash as well, since some
  // file systems treat them as one name. Type 0x2B gets the bare ending .85.
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"R.85n", "W.85", "___up.85s", "a_b-2.85p", "a_b.85p",
                                                   "r-2.85n", "unnamed.85n"}));
  // "../up" would have landed here, beside the input, had its name been used as it is.
  EXPECT_EQ(Listing(root_), (std::vector<std::string>{"odd.85g", "vars"}));
  VarFileCheck check = ReadVarFile(*ReadWholeFile(dir / "a_b-2.85p"));
  ASSERT_TRUE(check.ok()) << check.tail;
  ASSERT_EQ(check.file.entries.size(), 1u);
  // Only the file name is cleaned; the header inside keeps the variable's own name, so nothing is
  // lost when the files are grouped again.
  EXPECT_EQ(HeaderName(check.file.entries[0].header), "a?b");
  EXPECT_EQ(check.file.entries[0].parts[0], Bytes{4});
}

TEST_F(Ti85Files, UngroupOverwritesOnlyWhenForcedAndNeverFollowsALink) {
  SKIP_WITHOUT_CORPUS();
  std::string group = (Corpus / "ti85/tilibs_GROUP.85G").string();
  fs::path dir = root_ / "vars";
  fs::create_directories(dir);
  std::string outside = Put("outside", {'o', 'u', 't'});
  // The link stands where the group's second variable goes. Writing through it would change a file
  // outside the folder.
  fs::create_symlink(outside, dir / "B.85n");

  // The names have to be checked before the first write, since A, which comes earlier, has a free
  // path.
  EXPECT_EQ(Run({"ungroup", group, dir.string()}), 3);
  EXPECT_EQ(err_.str(), (dir / "B.85n").string() + " exists (--force overwrites it)\nnothing written\n");
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"B.85n"});  // not even A.85n

  ASSERT_EQ(Run({"ungroup", "--force", group, dir.string()}), 0) << err_.str();
  // With --force the link itself is replaced by a regular file, and the file it pointed to keeps
  // its bytes.
  EXPECT_EQ(*ReadWholeFile(outside), (Bytes{'o', 'u', 't'}));
  EXPECT_FALSE(fs::is_symlink(dir / "B.85n"));
  EXPECT_EQ(HeaderName(ReadVarFile(*ReadWholeFile(dir / "B.85n")).file.entries.at(0).header), "B");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"A.85n", "B.85n"}));
}

// A group may hold an entry of the backup type after its first; alone in a
// file it would read back as a backup, so ungroup writes none of them.
TEST_F(Ti85Files, UngroupRefusesAnEntryItsOwnFileCouldNotHold) {
  std::string input = Put("odd.85g", FileWithSection(Concat({
                                         Counted(VarHeader(1, 0x12, "A")), Counted({5}),
                                         Counted(VarHeader(1, 0x1D, "B")), Counted({6}),
                                     })));
  // The group itself is good, so the refusal below is about splitting it and not about reading it.
  ASSERT_EQ(Run({"check", input}), 0) << out_.str();
  fs::path dir = root_ / "vars";
  EXPECT_EQ(Run({"ungroup", input, dir.string()}), 1);
  EXPECT_EQ(err_.str(), (dir / "B.85b").string() +
                            ": A variable of type 0x1D would read back as a memory backup.\nnothing written\n");
  // The entry is found before the folder is made, so even A, which could stand alone, leaves no
  // trace.
  EXPECT_FALSE(fs::exists(dir));
}

TEST_F(Ti85Files, UngroupRefusesBackupsAndBadFiles) {
  SKIP_WITHOUT_CORPUS();
  fs::path dir = root_ / "vars";
  EXPECT_EQ(Run({"ungroup", (Corpus / "ti85/tilibs_backup.86b").string(), dir.string()}), 1);
  EXPECT_EQ(Run({"ungroup", Put("bad.85g", BadChecksum()), dir.string()}), 1);
  // Here the group is fine but DIR names a regular file: a file error with status 3, where the two
  // inputs above were refused with 1.
  EXPECT_EQ(Run({"ungroup", (Corpus / "ti85/tilibs_GROUP.85G").string(), Put("plain", {1})}), 3);
  EXPECT_FALSE(fs::exists(dir));
}

// Each wrong use says what was wrong, then gives the usage.
TEST_F(Ti85Files, WrongUsageSaysWhatWasWrongAndGivesStatusTwo) {
  // The words after the program's name, and the message expected for them. The files named here
  // don't exist, so a command that opened its input before checking its words would give another
  // message and status.
  const struct {
    std::vector<std::string> args;
    const char* what;
  } cases[] = {
      {{}, "no command given"},
      {{"frob", "x"}, "unknown command frob"},
      {{"info"}, "info takes at least one file"},
      {{"check", "--force", "x"}, "unknown option --force"},
      {{"group", "out.85g"}, "group takes OUT.85g and at least one file to put in it"},
      {{"ungroup", "x.85g"}, "ungroup takes two names, FILE and DIR, not 1"},
      {{"ungroup", "x.85g", "d", "e"}, "ungroup takes two names, FILE and DIR, not 3"},
      {{"group", "--bogus", "o", "i"}, "unknown option --bogus"},
      {{"picture", "PIC1.85i"}, "picture takes two names, FILE and OUT.png, not 1"},
      {{"picture", "PIC1.85i", "pic1.bmp"}, "pic1.bmp: pictures are written as PNG only: name the file .png"},
      {{"program", "a.txt"}, "program needs -o OUT.85p"},
      {{"program", "-o", "A.85p"}, "program needs the program's text file"},
      {{"program", "a.txt", "b.txt", "-o", "A.85p"}, "program takes one text file; b.txt is one too many"},
      {{"program", "a.txt", "-o"}, "-o needs a value"},
      {{"make", "--", "A", "-1", "-o", "z.85n"},
       "make takes NAME and VALUE, not 4 words (after --, -o is a word: put it before --)"},
      {{"make", "A", "1"}, "make needs -o OUT"},
      {{"make", "A", "-o", "x.85n"}, "make takes NAME and VALUE, not 1 word"},
      {{"make", "A", "1", "2", "-o", "x.85n"}, "make takes NAME and VALUE, not 3 words"},
      {{"make", "A", "1", "--list", "-o", "x.85n"}, "--list, --vector and --matrix go with make --csv"},
      {{"make", "A", "--csv", "f.csv", "--list", "--matrix", "-o", "x"},
       "--list, --vector and --matrix: one of them at most"},
      {{"make", "A", "--csv", "f.csv", "2", "-o", "x"}, "make --csv takes NAME alone, not 2 words"},
      {{"make", "A", "--bogus", "-o", "x.85n"}, "unknown option --bogus"},
      {{"make", "A", "1", "-o"}, "-o needs a value"},
      {{"csv"}, "csv takes one FILE, not 0 words"},
      {{"csv", "a", "b"}, "csv takes one FILE, not 2 words"},
      {{"csv", "a", "--matrix"}, "--list, --vector and --matrix go with make --csv"},
      {{"unbackup", "b.85b"}, "unbackup takes BACKUP.85b and DIR, not 1 word"},
      {{"unbackup", "b.85b", "d", "--group", "g.85g"}, "unbackup --group takes BACKUP.85b alone, not 2 words"},
  };
  // Run clears the streams each time, so err_ holds the message of this case alone.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.what;
    const std::string err = err_.str();
    // rfind with position 0 can only match at the very start, so this tests that the error begins
    // with the message, ahead of the usage text.
    EXPECT_EQ(err.rfind(std::string("ti85-files: ") + c.what + "\n", 0), 0u) << err;
    // A name that promises another picture format is no matter of usage.
    if (c.args.size() != 3 || c.args[0] != "picture") {
      // The condition leaves out the pic1.bmp case alone: the other picture case has two words,
      // not three, and must still give the usage.
      EXPECT_NE(err.find("usage: ti85-files"), std::string::npos) << c.what;
    }
  }
  // The name is relative, so it would appear in the directory the tests run in, not under root_.
  EXPECT_FALSE(fs::exists("pic1.bmp"));
}

TEST(Ti85FilesBinary, ExitStatusOfCheck) {
  SKIP_WITHOUT_CORPUS();
  std::string tool = std::string(TESSARO_BINARY_DIR) + "/ti85-files";
  // Runs the built program through the shell with its output thrown away. The quotes keep a path
  // with spaces in one piece, and -1 can't be mistaken for an exit status, which lies between 0
  // and 255.
  auto status = [&](const std::string& file) {
    int raw = std::system((tool + " check '" + file + "' >/dev/null").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  EXPECT_EQ(status((Corpus / "ti85/tilibs_GROUP.85G").string()), 0);
  EXPECT_EQ(status((Corpus / "other/tilibs_group.86g").string()), 1);
  // Also shows that the real program returns on an endless device instead of reading on.
  EXPECT_EQ(status("/dev/zero"), 3);
}

// What the standard output can't take is a file error, said on stderr.
TEST(Ti85FilesBinary, AStandardOutputThatCantBeWrittenIsAFileError) {
  SKIP_WITHOUT_CORPUS();
  const std::string tool = std::string(TESSARO_BINARY_DIR) + "/ti85-files";
  const std::string real = (Corpus / "ti85/tilibs_AA.85N").string();
  // A plain TEST has no root_, so the error text goes to a file of its own, named by process id to
  // keep parallel runs apart.
  const std::string errors = (fs::temp_directory_path() / ("ti85-files-err-" + std::to_string(getpid()))).string();
  // The list's type is deduced, so its elements must share one type: --version is wrapped in
  // std::string to match the joined strings.
  for (const std::string& args : {"csv '" + real + "'", "show '" + real + "'", "check '" + real + "'",
                                  std::string("--version")}) {
    // /dev/full opens normally but fails each write as a full disk would. Short output can sit in
    // a buffer until the end, so the program has to flush and look for errors before it settles
    // its status.
    int raw = std::system((tool + " " + args + " >/dev/full 2>" + errors).c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3) << args;
    std::optional<Bytes> said = ReadWholeFile(errors);
    // ASSERT, because the next lines read through said.
    ASSERT_TRUE(said) << args;
    // The whole of stderr is compared, so the failure must be reported exactly once and with
    // nothing beside it.
    EXPECT_EQ(std::string(said->begin(), said->end()),
              "ti85-files: can't write the standard output: No space left on device\n")
        << args;
  }
  fs::remove(errors);
}

}  // namespace
