// The help compiler through the program's own reader: a small source round
// trip, the errors that fail the build, and the shipped help file checked
// topic by topic and link by link.
#include "tools/help_compiler/help_compiler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "shell/help_file.h"

namespace {

// Compiles small help sources with CompileHelp, or loads the help file the build made, and passes
// the bytes to HelpFile, the reader the program itself uses. Read returns a Decoded, in which
// texts[i] is the decoded text of topics()[i], so one topic number serves both lists and also the
// link targets. The compiler tests compare exact lines, link columns and error texts. The
// ShippedHelpTest fixture loads the built file afresh for each test, which then walks the links,
// checks the index or searches the joined text.
struct Decoded {
  HelpFile file;
  std::vector<HelpText> texts;
};

// A failed load is recorded without stopping the test, and the loop then runs over whatever topics
// the file object holds. Callers that index texts therefore check its size or a topic's number
// first.
Decoded Read(const std::vector<std::uint8_t>& bytes) {
  Decoded result;
  EXPECT_EQ(result.file.load(bytes), HelpFileStatus::Ok);
  for (int i = 0; i < int(result.file.topics().size()); ++i)
    result.texts.push_back(result.file.decode(bytes, i));
  return result;
}

// Drops the links and keeps the bare text, so that a whole topic can be compared with a list of
// strings in one expectation.
std::vector<std::string> Lines(const HelpText& text) {
  std::vector<std::string> lines;
  for (const HelpLine& line : text.body) lines.push_back(line.text);
  return lines;
}

// One source exercises wrapping, blank lines, kept lines, both link forms and the neighbour
// directives together, because each of them can shift the columns or topic numbers that the others
// depend on.
TEST(HelpCompilerTest, RoundTripThroughTheReader) {
  const std::string source =
      "# a comment\n"
      "@topic Contents\n"
      "@title Help: Contents\n"
      "See [[the second topic|Second]] and [[third]].\n"
      "\n"
      "\n"
      "- an item that is long enough to be wrapped onto a second line by the\n"
      "  compiler, with a hanging indent\n"
      "|   kept   as  written [[Second]]\n"
      "@topic Second\n"
      "@next none\n"
      "Back to [[Contents]].\n"
      "@topic Third\n"
      "@previous Contents\n"
      "x\n";
  HelpCompileResult result = CompileHelp(source);
  // Comparing with an empty list, rather than asking whether the list is empty, makes a failure
  // print the compiler's messages. The test stops here because there is no file to read after an
  // error.
  ASSERT_EQ(result.errors, std::vector<std::string>{});
  Decoded help = Read(result.file);
  ASSERT_EQ(help.texts.size(), 3u);
  const auto& topics = help.file.topics();
  EXPECT_EQ(topics[0].name, "Contents");
  EXPECT_EQ(help.texts[0].title, "Help: Contents");
  EXPECT_EQ(help.texts[1].title, "Second");  // the name when no @title is given
  // The two blank source lines come out as one. The item breaks after "the", and its second line
  // keeps the two-blank indent. The kept line loses the bar and one blank after it, so three
  // blanks become two, while the runs of blanks between its words stay.
  EXPECT_EQ(Lines(help.texts[0]),
            (std::vector<std::string>{
                "See the second topic and third.",
                "",
                "- an item that is long enough to be wrapped onto a second line by the",
                "  compiler, with a hanging indent",
                "  kept   as  written Second",
            }));
  const HelpLine& first = help.texts[0].body[0];
  ASSERT_EQ(first.links.size(), 2u);
  // Columns count from 0 in the decoded line and last is inclusive: "See " fills 0 to 3, and the
  // 16 characters of "the second topic" fill 4 to 19.
  EXPECT_EQ(first.links[0].first, 4);
  EXPECT_EQ(first.links[0].last, 19);
  EXPECT_EQ(first.links[0].target, 1);
  EXPECT_EQ(first.links[1].target, 2);  // names are matched in any case
  EXPECT_EQ(help.texts[0].body[4].links[0].target, 1);
  // Next and Previous follow the source unless a topic says otherwise.
  EXPECT_EQ(topics[0].next, 1);
  EXPECT_EQ(topics[0].previous, NoHelpTopic);
  // Source order would give topic 2 here; "@next none" removes it.
  EXPECT_EQ(topics[1].next, NoHelpTopic);
  EXPECT_EQ(topics[1].previous, 0);
  EXPECT_EQ(topics[2].next, NoHelpTopic);
  // Source order would give topic 1 here; "@previous Contents" replaces it with 0. The other
  // neighbours in this test come from the order alone, with none before the first topic or after
  // the last.
  EXPECT_EQ(topics[2].previous, 0);
  // The texts are packed bit to bit, so most start inside a byte.
  EXPECT_NE(topics[1].bitPosition % 8 + topics[2].bitPosition % 8, 0);
}

TEST(HelpCompilerTest, ErrorsFailTheBuildNamingTheTopic) {
  // One column more than the 72 allowed. The bar that marks a kept line is not counted, so the
  // message says 73 and not 74.
  const std::string wide(73, 'w');
  struct Case {
    const char* what;
    std::string source;
    std::string error;
  } cases[] = {
      {"a link to no topic", "@topic Contents\nsee [[Nowhere]]\n",
       "2: a link to \"Nowhere\", which is no topic"},
      {"a topic nothing links to", "@topic Contents\nc\n@topic Lonely\nl\n",
       "3: topic \"Lonely\": no topic links to it"},
      {"a topic only linked from one nobody reaches",
       "@topic Contents\nc\n@topic A\n[[B]]\n@topic B\n[[A]]\n",
       "3: topic \"A\": cannot be reached from \"Contents\""},
      {"no Contents", "@topic Other\nx\n", "1: no topic named \"Contents\""},
      {"two topics of one name", "@topic Contents\n@topic contents\n",
       "2: a second topic named \"contents\""},
      {"a line that would end the topic", "@topic Contents\n<b>bold</b>\n",
       "2: a line that starts with \"<\" and holds \">\" would end the topic"},
      {"link markup written as text", "@topic Contents\na [..b]<0000>\n",
       "2: \"[..\" would be read as a link; write it another way"},
      {"a kept line wider than the window", "@topic Contents\n|" + wide + "\n",
       "2: a line 73 columns wide (at most 72)"},
      {"a tab", "@topic Contents\na\tb\n", "2: a tab (write spaces)"},
      {"text before any topic", "hello\n@topic Contents\n", "1: text before the first @topic"},
      {"a link in a title", "@topic Contents\n@title See [[Contents]]\n", "2: a link in a title"},
      {"an unknown directive", "@topic Contents\n@colour red\n", "2: unknown directive @colour"},
      {"an unclosed link", "@topic Contents\n[[Contents\n", "2: a link without its closing \"]]\""},
      {"a next topic that does not exist", "@topic Contents\n@next Later\n",
       "1: topic \"Contents\": next or previous topic \"Later\" does not exist"},
  };
  // Only the first error is compared, since one mistake can lead to several: topics A and B that
  // link just to each other are both out of reach, and A is named first. The number that opens a
  // message is a source line counted from 1. For a missing next topic it is the line of the
  // @topic, not that of the @next.
  for (const Case& c : cases) {
    HelpCompileResult result = CompileHelp(c.source);
    // A source with an error must yield no bytes at all, so a build can't go on with half a help
    // file.
    EXPECT_TRUE(result.file.empty()) << c.what;
    ASSERT_FALSE(result.errors.empty()) << c.what;
    EXPECT_EQ(result.errors[0], c.error) << c.what;
  }
}

// The help shipped beside the program: every topic decodes with a title,
// fits the window, and is reached from Contents; every link leads to a
// topic.
class ShippedHelpTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests below never work on a file
  // that could not be opened.
  void SetUp() override {
    std::ifstream in(TESSARO_BINARY_DIR "/tessaro.hlp", std::ios::binary);
    ASSERT_TRUE(in) << "the build makes tessaro.hlp beside the program";
    // This iterator takes the raw bytes of the stream. One that reads with >> would skip bytes
    // that happen to equal blanks or line ends and so shift the packed texts.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    help = Read(bytes);
  }
  // Every body line, runs of blanks and line ends as one blank: the words
  // as a reader sees them, wherever the lines were wrapped.
  std::string AllText() const {
    // Each line gets a blank at its end, and a blank is added only after a character that is not
    // one. The lines "a  b" and "c" become "a b c ", so a phrase split by wrapping is still found,
    // but one searched for with two blanks in a row never is.
    std::string text;
    for (const HelpText& topic : help.texts)
      for (const HelpLine& line : topic.body)
        for (char c : line.text + " ")
          if (c != ' ' || (!text.empty() && text.back() != ' ')) text += c;
    return text;
  }
  std::vector<std::uint8_t> bytes;
  Decoded help;
};

TEST_F(ShippedHelpTest, EveryTopicAndLinkIsSound) {
  const auto& topics = help.file.topics();
  // A missing topic gives a negative number, which must not be used as an index into texts below.
  ASSERT_GE(help.file.find("Contents"), 0);
  ASSERT_GE(help.file.find("Index"), 0);
  // Walks the links from Contents. The set holds the topics seen so far and the list those still
  // to be examined; the order of the walk does not matter.
  std::set<int> reached{help.file.find("Contents")};
  std::vector<int> todo(reached.begin(), reached.end());
  while (!todo.empty()) {
    int at = todo.back();
    todo.pop_back();
    const HelpText& text = help.texts[at];
    EXPECT_TRUE(text.hasTitle) << topics[at].name;
    EXPECT_FALSE(text.body.empty()) << topics[at].name;
    for (const HelpLine& line : text.body) {
      EXPECT_LE(line.text.size(), std::size_t(HelpTextWidth))
          << topics[at].name << ": " << line.text;
      // A "[.." left in the decoded text is link markup that the reader did not turn into a link.
      EXPECT_EQ(line.text.find("[.."), std::string::npos) << topics[at].name << ": " << line.text;
      for (const HelpLink& link : line.links) {
        // This must stop the test, because the next check uses the target as an index into topics.
        ASSERT_LT(link.target, topics.size()) << topics[at].name << ": " << line.text;
        // A link leads to the entry it names: no two topics share a name.
        EXPECT_EQ(help.file.find(topics[link.target].name), link.target);
        // The insert reports true just the first time a topic is met, so each is examined once and
        // the walk ends even though topics link back to one another.
        if (reached.insert(link.target).second) todo.push_back(link.target);
      }
    }
    // Next and Previous are checked for range but not followed: a topic that can be reached only
    // through them still counts as unreached.
    for (std::uint16_t neighbour : {topics[at].next, topics[at].previous})
      EXPECT_TRUE(neighbour == NoHelpTopic || neighbour < topics.size()) << topics[at].name;
  }
  // The reached numbers are distinct and all lie within topics, so equal sizes mean that no topic
  // was left out.
  EXPECT_EQ(reached.size(), topics.size());
}

TEST_F(ShippedHelpTest, TheIndexLinksToEveryTopic) {
  // A set, so a topic listed under several words of the index counts once. The index need not list
  // itself.
  std::set<int> listed;
  for (const HelpLine& line : help.texts[help.file.find("Index")].body)
    for (const HelpLink& link : line.links) listed.insert(link.target);
  for (int i = 0; i < int(help.file.topics().size()); ++i)
    if (help.file.topics()[i].name != "Index") {
      EXPECT_TRUE(listed.count(i)) << help.file.topics()[i].name;
    }
}

// Troubleshooting names each message the program can show, in its own
// words, so that a user who searches the help for it finds it.
TEST_F(ShippedHelpTest, EveryMessageOfTheProgramIsExplained) {
  std::string text = AllText();
  // The match is exact in case, spelling and punctuation, so new wording in the program needs the
  // same change in this list and in the help text. The checks don't stop at the first miss, so one
  // run names every message not found.
  for (const char* message : {"No LPT or COM ports present!",
                              "No LPT ports present!",
                              "User Abort!",
                              "Timeout!",
                              "Error: Calculator is not a TI-85!",
                              "Error recieving LCD capture!",
                              "No LCD capture to show.",
                              "No LCD capture to save.",
                              "Calculator out of memory!",
                              "isn't in TI85 format!",
                              "has a bad checksum!",
                              "Couldn't open file:",
                              "Couldn't write file:",
                              "Couldn't read file:",
                              "can't be sent:",
                              "is cut short!",
                              "Error: Calculator sent a bad variable header!",
                              "The transfer can't be saved as a variable file:",
                              "File already exists! Overwrite?",
                              "Link cable is working properly!",
                              "Link cable is not working properly!",
                              "Link cable found at port: 0x",
                              "Link cable not found!",
                              "Add your user to the group lp.",
                              "it is the system console",
                              "Help file not found.",
                              "Invalid help file.",
                              "No help available on this topic."})
    EXPECT_NE(text.find(message), std::string::npos) << message;
}

}  // namespace
