// The help file: reading its code tree and topic table, and decoding one
// topic's text into a title and body lines with their links. Pure functions
// over the file's bytes, with no UI and no file access, so that any byte
// string can be handed in safely.
//
// Layout (little-endian): "JPHLP39", a word nobody reads, N (nodes of the
// code tree, the 256 leaves counted), the root node, N - 256 records of two
// words (child on a 1 bit, child on a 0 bit) for nodes 256..N-1. Topic texts
// are bit streams anywhere in the file, most significant bit first. The last
// four bytes give the offset of the topic table: a signed count, then per
// topic a signed name length, the name and a zero byte (nothing at all for
// an empty name), the text's byte offset (32 bits), its first bit (0..8, 8
// meaning 0), and the indices of the next and the previous topic (0xFFFF
// for none).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr char HelpSignature[] = "JPHLP39";
inline constexpr std::uint16_t NoHelpTopic = 0xFFFF;
// Longest line kept; the rest of a longer line is lost.
inline constexpr std::size_t HelpLineLimit = 300;
// A malformed file could decode into millions of empty lines; a topic stops
// after this many.
inline constexpr std::size_t HelpBodyLineLimit = 20000;

struct HelpTopic {
  std::string name;
  std::uint32_t offset = 0;
  int bitPosition = 0;
  std::uint16_t next = NoHelpTopic;
  std::uint16_t previous = NoHelpTopic;
};

// A link over the characters first..last (columns of the line as shown,
// before tabs are expanded) to the topic of that index.
struct HelpLink {
  int first = 0;
  int last = 0;
  std::uint16_t target = NoHelpTopic;
};

struct HelpLine {
  std::string text;
  std::vector<HelpLink> links;
};

struct HelpText {
  bool hasTitle = false;  // false when the file ended before the first line did
  std::string title;
  std::vector<HelpLine> body;
};

enum class HelpFileStatus {
  Ok,
  NotHelpFile,  // shorter than the signature, or another signature
  Malformed,    // the signature is right but the tree or the table is not
};

class HelpFile {
 public:
  // Reads the header, the code tree and the topic table. Anything that is
  // not a whole, consistent tree and table is Malformed: no internal node
  // (N of 256 or less), node numbers of N or more, a leaf as root, negative
  // name lengths, bit positions over 8, a table that runs past the file.
  // A file that is not Ok leaves no topics.
  HelpFileStatus load(std::span<const std::uint8_t> bytes);
  const std::vector<HelpTopic>& topics() const { return table; }
  // The first topic of that name, the letters A to Z in either case; -1
  // when there is none.
  int find(std::string_view name) const;
  // The text of topic `index`, decoded from the file's bytes (read again
  // for each topic). Decoding stops at the end line (one that starts with
  // "<" and holds a ">") or at the end of the file; a line cut off by the
  // end of the file is dropped.
  HelpText decode(std::span<const std::uint8_t> bytes, int index) const;

 private:
  HelpFileStatus read(std::span<const std::uint8_t> bytes);
  int root = 0;
  std::vector<std::uint16_t> oneChild, zeroChild;  // of node 256 + k
  std::vector<HelpTopic> table;
};

// Takes the link markup "[..TEXT]<XXXX>" out of one body line: the line
// keeps TEXT alone, and a link over it is recorded unless TEXT is empty.
// Markup whose ">" is not five characters after its "<", or whose four
// characters are not all hexadecimal digits, stays in the line unchanged.
HelpLine TakeOutLinks(std::string line);

// Equal names in the help file's sense: A-Z match a-z, nothing else folds.
bool SameHelpName(std::string_view a, std::string_view b);
