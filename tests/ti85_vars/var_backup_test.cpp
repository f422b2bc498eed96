// The variables of a memory backup taken out as variables of their own:
// the corpus backup, and a backup made to hold each thing that can't be
// taken out.
#include "ti85_vars/var_backup.h"

#include <gtest/gtest.h>

#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "ti85_vars/var_make.h"

namespace {

using Data = std::vector<std::uint8_t>;

void Word(Data& out, std::size_t value) {
  out.push_back(std::uint8_t(value & 0xFF));
  out.push_back(std::uint8_t(value >> 8));
}

// A backup as the calculator keeps it: the data of each variable where its
// table entry says, the table stored backwards.
class BackupBuilder {
 public:
  explicit BackupBuilder(std::size_t userAddress = 0x8BF7) : userAddress_(userAddress) {}
  // A variable whose data goes next in the user memory.
  BackupBuilder& add(std::uint8_t typeByte, const std::string& name, const Data& data) {
    return at(typeByte, name, userAddress_ + user_.size(), data);
  }
  BackupBuilder& at(std::uint8_t typeByte, const std::string& name, std::size_t address, const Data& data) {
    user_.insert(user_.end(), data.begin(), data.end());
    table_.push_back(typeByte);
    Word(table_, address & 0xFFFF);  // a 16-bit address, as the calculator keeps it
    table_.push_back(std::uint8_t(name.size()));
    table_.insert(table_.end(), name.begin(), name.end());
    return *this;
  }
  VarFileEntry entry() const {
    Data header;
    Word(header, 16);
    header.push_back(0x1D);
    Word(header, user_.size());
    Word(header, table_.size());
    Word(header, userAddress_);
    return {header, {Data(16, 0), user_, Data(table_.rbegin(), table_.rend())}};
  }

 private:
  std::size_t userAddress_;
  Data user_, table_;
};

Data Value(const char* text) { return MakeValue(text).data; }

TEST(Unbackup, EachVariableOrWhyNot) {
  Data badDigits = Value("1");
  badDigits[3] = 0xA0;
  Data longString = {100, 0, 'A'};
  VarFileEntry backup = BackupBuilder()
                            .add(0x00, "A", Value("1.5"))
                            .add(0x04, "L1", Value("{1,2}"))
                            .add(0x00, "Ans", Value("7"))
                            .add(0x12, "#", {1, 0, 0x6F})
                            .add(0x2A, "y1", {1, 0, 0x33})  // flag bits above the type
                            .add(0x0B, "R", {1, 2, 3})
                            .add(0x00, "Q", badDigits)
                            .at(0x00, "FAR", 0x8000, {})
                            .add(0x04, "BIG", {2, 0})  // two elements announced, the next variables' data follows
                            .add(0x00, "C", Value("3"))
                            .add(0x00, "D", Value("4"))
                            .add(0x0C, "S", longString)
                            .entry();
  BackupItems items = TakeOutVariables(backup);
  ASSERT_EQ(items.problem, "");
  struct Expected {
    const char* name;
    std::uint8_t type;
    const char* skipped;  // empty: taken out
    bool system;
  };
  const Expected expected[] = {
      {"A", 0x00, "", false},
      {"L1", 0x04, "", false},
      {"Ans", 0x00, "one of the calculator's own variables", true},
      {"#", 0x12, "one of the calculator's own variables", true},
      {"y1", 0x0A, "", false},
      {"R", 0x0B, "the layout of its type is not known, so its size can't be told", false},
      {"Q", 0x00, "its data doesn't read as a real", false},
      {"FAR", 0x00, "its data at 8000h is outside the user memory (8BF7h to 8C4Ch)", false},
      {"BIG", 0x04, "its data runs into that of C", false},
      {"C", 0x00, "", false},
      {"D", 0x00, "", false},
      {"S", 0x0C, "its data runs past the end of the user memory", false},
  };
  ASSERT_EQ(items.items.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const BackupItem& item = items.items[i];
    EXPECT_EQ(item.name, expected[i].name);
    EXPECT_EQ(item.typeCode, expected[i].type) << item.name;
    EXPECT_EQ(item.skipped, expected[i].skipped) << item.name;
    EXPECT_EQ(item.system, expected[i].system) << item.name;
    EXPECT_EQ(item.entry.has_value(), *expected[i].skipped == 0) << item.name;
  }
  // What was taken out is the variable's header and its data, byte for byte.
  const VarFileEntry& list = *items.items[1].entry;
  EXPECT_EQ(list.header, (Data{22, 0, 0x04, 2, 'L', '1'}));
  EXPECT_EQ(list.parts, std::vector<Data>{Value("{1,2}")});
  EXPECT_EQ(items.items[4].entry->header, (Data{3, 0, 0x0A, 2, 'y', '1'}));

  backup.header.resize(5);
  EXPECT_EQ(TakeOutVariables(backup).problem, "the backup header is too short");
}

// A user memory larger than the calculator's 64 KiB hold is said; what lies
// past FFFFh has an address that wrapped, and is named so.
TEST(Unbackup, AUserMemoryPastFFFFhIsSaid) {
  BackupItems items =
      TakeOutVariables(BackupBuilder(0xFFF6).add(0x00, "A", Value("1")).add(0x00, "B", Value("2")).entry());
  ASSERT_EQ(items.problem, "");
  EXPECT_EQ(items.warning, "the user memory runs 10 bytes past FFFFh, the end of the TI-85's memory, so the addresses "
                           "of what lies beyond have wrapped");
  ASSERT_EQ(items.items.size(), 2u);
  EXPECT_TRUE(items.items[0].entry);
  EXPECT_EQ(items.items[1].skipped, "its data's address 0000h has wrapped past FFFFh");
  EXPECT_EQ(TakeOutVariables(BackupBuilder(0xFFEC).add(0x00, "A", Value("1")).add(0x00, "B", Value("2")).entry()).warning,
            "");
}

TEST(Unbackup, TheCorpusBackup) {
  SKIP_WITHOUT_CORPUS();
  std::optional<Data> file = ReadWholeFile(CorpusFile("ti85/tilibs_backup.86b"));
  ASSERT_TRUE(file);
  VarFileCheck check = ReadVarFile(*file);
  ASSERT_TRUE(check.ok() && check.file.backup);
  BackupItems items = TakeOutVariables(check.file.entries[0]);
  ASSERT_EQ(items.problem, "");
  ASSERT_EQ(items.items.size(), 29u);
  std::vector<std::string> skipped;
  std::size_t taken = 0;
  for (const BackupItem& item : items.items) {
    if (!item.entry) {
      skipped.push_back(item.name);
      EXPECT_TRUE(item.system) << item.name << ": " << item.skipped;
      continue;
    }
    ++taken;
    std::string why;
    std::optional<Bytes> alone = EncodeVarFile({false, {*item.entry}}, &why);
    ASSERT_TRUE(alone) << item.name << ": " << why;
    EXPECT_TRUE(ReadVarFile(*alone).ok()) << item.name;
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{"Ans", "#", "!"}));
  EXPECT_EQ(taken, 26u);
  // The last variable ends where the user memory does.
  const BackupItem& last = items.items.back();
  EXPECT_EQ(last.name, "PASSAGE");
  EXPECT_EQ(last.entry->parts[0].size(), 62u);
  EXPECT_EQ(Data(last.entry->parts[0].begin(), last.entry->parts[0].begin() + 2), (Data{3, 2}));
}

}  // namespace
