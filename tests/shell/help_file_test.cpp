// The help file's reader on small hand-built files: decoding from any bit
// position, lines and the end line, link markup, names, and malformed files
// that must never be read outside their tables.
#include "shell/help_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/shell/help_files.h"

namespace {

// Loads the file and decodes one topic from the same bytes, because decode reads the text from the
// array handed to it and not from the reader. A caller that wants to go on using the reader passes
// its own; with null a local one is used and dropped on return.
HelpText LoadAndDecode(const std::vector<std::uint8_t>& file, int index, HelpFile* help = nullptr) {
  HelpFile own;
  HelpFile& reader = help ? *help : own;
  EXPECT_EQ(reader.load(file), HelpFileStatus::Ok);
  return reader.decode(file, index);
}

std::vector<std::string> BodyTexts(const HelpText& text) {
  std::vector<std::string> lines;
  for (const HelpLine& line : text.body) lines.push_back(line.text);
  return lines;
}

// Position 8 is stored as 8 in the table, but BuildHelpFile puts 8 % 8 = 0 filler bits before the
// text, so it must decode like position 0. At position 3 the text begins after three one bits, and
// a reader that did not skip them would get other characters. The topic stands second so that its
// text does not start right after the tree.
TEST(HelpFileTest, TextDecodesFromEveryBitPosition) {
  const std::string text = "Title\nfirst line\nsecond\n<end>\n";
  for (int bit = 0; bit <= 8; ++bit) {
    auto file = BuildHelpFile({{"Other", "Other\n<end>\n"}, {"Topic", text, bit}});
    HelpText decoded = LoadAndDecode(file, 1);
    EXPECT_TRUE(decoded.hasTitle) << bit;
    EXPECT_EQ(decoded.title, "Title") << bit;
    EXPECT_EQ(BodyTexts(decoded), (std::vector<std::string>{"first line", "second"})) << bit;
  }
}

TEST(HelpFileTest, LinesEndTheTopicAndLongLinesAreCut) {
  const std::string long400(400, 'x');
  struct Case {
    const char* what;
    // A std::string rather than a const char*, because one case holds a zero byte, at which a
    // plain literal would end.
    std::string text;
    bool hasTitle;
    std::vector<std::string> body;
  } cases[] = {
      {"a \"<\" line with \">\" ends the topic, even meant as text",
       "T\nbefore\n<b>bold</b>\nafter\n", true, {"before"}},
      {"\"<\" without \">\" is text; the end line need not be \"<end>\"",
       "T\n< less\n<>\nnever\n", true, {"< less"}},
      {"\">\" before \"<\" is not an end line", "T\n> x <\n<end>\n", true, {"> x <"}},
      {"a line cut off by the end of the file is dropped", "T\nwhole\ncut", true, {"whole"}},
      {"the file ends inside the title", "Tit", false, {}},
      {"a 400-character line keeps its first 300", "T\n" + long400 + "\n<end>\n", true,
       {std::string(300, 'x')}},
      {"a 400-character title too", long400 + "\n<end>\n", true, {}},
      {"zero bytes are no part of a line", std::string("T\na\0b\n<end>\n", 11), true, {"ab"}},
  };
  for (const Case& c : cases) {
    // Only the topic table follows the text, and its bytes decode to more
    // characters: the text is decoded from the bytes before the table, so
    // that the cases about the end of the file end where the text does.
    auto file = BuildHelpFile({{"Topic", c.text}});
    HelpFile help;
    ASSERT_EQ(help.load(file), HelpFileStatus::Ok);
    // Load and TableOffset have to come before the cut: the table's offset sits in the last four
    // bytes, which the cut removes. What load took from the table stays in the reader, so decode
    // still finds the topic.
    file.resize(TableOffset(file));
    HelpText decoded = help.decode(file, 0);
    EXPECT_EQ(decoded.hasTitle, c.hasTitle) << c.what;
    if (c.hasTitle) {
      // The expected title is the first line cut to 300: for the 400-character title find gives
      // 400, and the smaller 300 wins. A text without a line end has no title and does not get
      // here.
      EXPECT_EQ(decoded.title, c.text.substr(0, std::min<std::size_t>(300, c.text.find('\n'))))
          << c.what;
    }
    EXPECT_EQ(BodyTexts(decoded), c.body) << c.what;
  }
}

TEST(HelpFileTest, LinkMarkupIsTakenOut) {
  struct Case {
    const char* line;
    const char* shown;
    // A link is its first column, last column and target. Columns count from 0 in the shown text,
    // with the markup gone, and the last one is included. In the first case "see " fills 0 to 3,
    // so the 14 characters of "the cable test" take 4 to 17.
    std::vector<HelpLink> links;
  } cases[] = {
      {"see [..the cable test]<0003> first", "see the cable test first", {{4, 17, 3}}},
      {"[..a]<0001> and [..bc]<00Ff>", "a and bc", {{0, 0, 1}, {6, 7, 0xFF}}},
      {"empty [..]<0002> link", "empty  link", {}},
      {"five [..x]<00012> digits", "five [..x]<00012> digits", {}},
      {"three [..x]<012> digits", "three [..x]<012> digits", {}},
      {"not hex [..x]<00g1>", "not hex [..x]<00g1>", {}},
      {"dropped [..x] junk <0004>!", "dropped x!", {{8, 8, 4}}},
      {"one dot [.x]<0001>", "one dot [.x]<0001>", {}},
      {"[[..y]<0005>", "[y", {{1, 1, 5}}},
      {"no close [..x<0001>", "no close [..x<0001>", {}},
      {"[..outer [..inner]<0002>", "outer [..inner", {{0, 13, 2}}},
      {"to none [..x]<FFFF>", "to none x", {{8, 8, 0xFFFF}}},
  };
  for (const Case& c : cases) {
    HelpLine line = TakeOutLinks(c.line);
    EXPECT_EQ(line.text, c.shown) << c.line;
    // Fatal on a wrong count, as the loop below indexes both lists up to the expected size.
    ASSERT_EQ(line.links.size(), c.links.size()) << c.line;
    for (std::size_t i = 0; i < c.links.size(); ++i) {
      EXPECT_EQ(line.links[i].first, c.links[i].first) << c.line;
      EXPECT_EQ(line.links[i].last, c.links[i].last) << c.line;
      EXPECT_EQ(line.links[i].target, c.links[i].target) << c.line;
    }
  }
}

TEST(HelpFileTest, NamesIgnoreTheCaseOfLettersAndTheFirstOfEqualNamesWins) {
  // The empty name is stored as a length of 0 without a closing zero byte, so the reader must step
  // over that entry differently from the named ones.
  auto file = BuildHelpFile({{"", "E\n<>\n"}, {"conTENTS", "A\n<>\n"}, {"Contents", "B\n<>\n"},
                             {"\xC9t\xE9", "C\n<>\n"}});
  HelpFile help;
  ASSERT_EQ(help.load(file), HelpFileStatus::Ok);
  EXPECT_EQ(help.find("Contents"), 1);
  EXPECT_EQ(help.find("CONTENTS"), 1);
  EXPECT_EQ(help.find(""), 0);
  EXPECT_EQ(help.find("Contents "), -1);
  // Only A to Z fold: bytes of the PC character set match only themselves.
  EXPECT_EQ(help.find("\xC9t\xE9"), 3);
  EXPECT_EQ(help.find("\xC9T\xE9"), 3);
  EXPECT_EQ(help.find("\xE9t\xE9"), -1);
  EXPECT_EQ(help.decode(file, 0).title, "E");
}

TEST(HelpFileTest, MalformedFilesAreRefused) {
  auto good = BuildHelpFile({{"Contents", "Contents\nbody\n<end>\n"}});
  // The table starts with the count word, and the one entry follows at table + 2: 2 bytes of name
  // length, 9 for "Contents" and its zero, 4 for the text offset. That puts the bit position at
  // table + 2 + 2 + 9 + 4 = table + 17, the place the bit position case spoils.
  std::size_t table = TableOffset(good);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    HelpFileStatus status;
  } cases[] = {
      {"another signature", [](auto& f) { f[6] = '8'; }, HelpFileStatus::NotHelpFile},
      {"shorter than the signature", [](auto& f) { f.resize(6); }, HelpFileStatus::NotHelpFile},
      {"N below 256", [](auto& f) { SetWord(f, HandFile::NodeCount, 200); },
       HelpFileStatus::Malformed},
      {"N of 256: no internal node", [](auto& f) { SetWord(f, HandFile::NodeCount, 256); },
       HelpFileStatus::Malformed},
      {"a leaf as root", [](auto& f) { SetWord(f, HandFile::Root, 65); },
       HelpFileStatus::Malformed},
      {"root of N", [](auto& f) { SetWord(f, HandFile::Root, 511); }, HelpFileStatus::Malformed},
      {"a child numbered N", [](auto& f) { SetWord(f, HandFile::Nodes + 40, 511); },
       HelpFileStatus::Malformed},
      {"N larger than the file", [](auto& f) { SetWord(f, HandFile::NodeCount, 0xFFFF); },
       HelpFileStatus::Malformed},
      {"bit position 9", [=](auto& f) { SetWord(f, table + 2 + 2 + 9 + 4, 9); },
       HelpFileStatus::Malformed},
      {"a negative name length", [=](auto& f) { SetWord(f, table + 2, 0xFFFE); },
       HelpFileStatus::Malformed},
      {"a name running past the file", [=](auto& f) { SetWord(f, table + 2, 0x7000); },
       HelpFileStatus::Malformed},
      {"more entries than stored", [=](auto& f) { SetWord(f, table, 2); },
       HelpFileStatus::Malformed},
      {"a table offset past the file", [](auto& f) { f[f.size() - 1] = 0x7F; },
       HelpFileStatus::Malformed},
      {"a negative count is no topic", [=](auto& f) { SetWord(f, table, 0x8000); },
       HelpFileStatus::Ok},
  };
  for (const Case& c : cases) {
    // The cases do not add up: each spoils a fresh copy and loads it into a new reader. A refused
    // file must leave no topics, even if a good entry came before the fault, as with a count of 2
    // over one stored entry.
    auto file = good;
    c.spoil(file);
    HelpFile help;
    EXPECT_EQ(help.load(file), c.status) << c.what;
    if (c.status != HelpFileStatus::Ok) {
      EXPECT_TRUE(help.topics().empty()) << c.what;
    }
  }
}

// Every prefix of a file, and every single byte spoiled: the reader says
// what it found and never reads outside the bytes (the sanitizer build
// checks that), and decoding whatever it accepted ends.
TEST(HelpFileTest, CutAndSpoiledFilesNeverReadOutside) {
  auto good = BuildHelpFile({{"Contents", "Contents\n[..a]<0001>\n<end>\n", 3, 1, 0},
                             {"Index", "Index\nx\n<end>\n", 0}});
  auto tryFile = [](const std::vector<std::uint8_t>& file) {
    HelpFile help;
    // A refusal is a fine answer here; what matters is that load returns without reading outside
    // the bytes.
    if (help.load(file) != HelpFileStatus::Ok) return;
    // Runs from one before the first topic to one past the last, so that decode also gets numbers
    // that name no topic.
    for (int i = -1; i <= int(help.topics().size()); ++i) {
      HelpText text = help.decode(file, i);
      EXPECT_LE(text.body.size(), HelpBodyLineLimit);
    }
  };
  for (std::size_t size = 0; size < good.size(); ++size)
    tryFile(std::vector<std::uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(size)));
  for (std::size_t at = 0; at < good.size(); ++at)
    for (std::uint8_t value : {0x00, 0x08, 0x7F, 0x80, 0xFF}) {
      auto file = good;
      file[at] = value;
      tryFile(file);
    }
}

// A tree whose nodes lead back to each other never reaches a leaf: the
// topic ends with the file instead of hanging.
TEST(HelpFileTest, ATreeWithACycleEndsWithTheFile) {
  auto file = BuildHelpFile({{"Contents", "Contents\nbody\n<end>\n"}});
  // Node 256 is the root in these files, so the first bit already leads back to it. Its number is
  // in range, so load accepts the tree, and decode has to stop by running out of bits.
  SetWord(file, HandFile::Nodes, 256);      // node 256 on a 1 bit: itself
  SetWord(file, HandFile::Nodes + 2, 256);  // and on a 0 bit
  HelpText text = LoadAndDecode(file, 0);
  EXPECT_FALSE(text.hasTitle);
  EXPECT_TRUE(text.body.empty());
}

}  // namespace
