/*
 * Compiles help source text into one binary file or a list of errors, never both. The text is
 * split into topics, names are resolved, bodies are wrapped into stored lines with numeric links,
 * reachability is checked and the result is encoded with a Huffman code. Each stage relies on what
 * the earlier ones left in the shared topics and index, and starts only while no error is
 * recorded. A topic's position in the topics list is its number in links, in the next and previous
 * fields and in the file's table.
 */
#include "tools/help_compiler/help_compiler.h"

#include <algorithm>
#include <map>
#include <queue>
#include <set>
#include <sstream>

namespace {

// The file's own constants, kept apart from the reader's so that a mistake
// shared by both cannot hide.
constexpr char Signature[] = "JPHLP39";
// Topics are capped at 0x7FFF, so no topic number can equal this.
constexpr std::uint16_t NoTopic = 0xFFFF;
constexpr std::size_t LineLimit = 300;  // the reader keeps no more of a line
constexpr char EndLine[] = "<end>";

struct SourceLine {
  int number;
  std::string text;
};

// Filled in steps: split and directive set the names and the body, render sets lines and targets,
// and encode writes the outcome.
struct Topic {
  std::string name;
  std::string title;
  int line = 0;
  std::string next, previous;  // empty: the neighbour in the source
  std::vector<SourceLine> body;
  std::vector<std::string> lines;  // as stored, with link markup
  std::set<int> targets;           // topics its body links to
};

// Folds ASCII letters only. Index keys and lookups both pass through it, so names match in any
// case.
std::string Fold(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  // Without this return, first would be npos and substr would throw for a text of spaces.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Fills from the right, four bits at a time: 26 gives 001A.
std::string Hex4(int value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int k = 3; k >= 0; --k, value >>= 4) text[k] = digits[value & 15];
  return text;
}

// Holds the state of one run; nothing is cleared afterwards, so each source needs a new object.
class Compiler {
 public:
  HelpCompileResult run(const std::string& source) {
    split(source);
    if (errors.empty()) resolveNames();
    // Tested once, before the loop, so that errors from all topics are gathered in one run.
    if (errors.empty())
      for (std::size_t i = 0; i < topics.size(); ++i) render(int(i));
    if (errors.empty()) checkReachable();
    HelpCompileResult result;
    if (errors.empty()) result.file = encode();
    result.errors = errors;
    return result;
  }

 private:
  void error(int line, const std::string& message) {
    errors.push_back(std::to_string(line) + ": " + message);
  }
  void topicError(const Topic& topic, const std::string& message) {
    error(topic.line, "topic \"" + topic.name + "\": " + message);
  }

  void split(const std::string& source) {
    std::istringstream in(source);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
      ++number;
      // Must come before the character check, or every line with a CR LF ending would be reported.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E) {
          error(number,
                c == '\t' ? "a tab (write spaces)" : "a character that is not printable ASCII");
          break;
        }
      if (!text.empty() && text[0] == '#') continue;
      if (!text.empty() && text[0] == '@') {
        directive(number, text);
        continue;
      }
      if (topics.empty()) {
        if (!Trim(text).empty()) error(number, "text before the first @topic");
        continue;
      }
      topics.back().body.push_back({number, text});
    }
    if (topics.empty()) error(number, "no topics");
  }

  void directive(int number, const std::string& text) {
    std::size_t space = text.find(' ');
    std::string word = text.substr(0, space);
    std::string value = space == std::string::npos ? "" : Trim(text.substr(space + 1));
    if (word == "@topic") {
      if (value.empty()) return error(number, "@topic without a name");
      if (index.count(Fold(value))) return error(number, "a second topic named \"" + value + "\"");
      // Taken before push_back, when the size is still the new topic's position.
      index[Fold(value)] = int(topics.size());
      Topic topic;
      topic.name = topic.title = value;
      topic.line = number;
      topics.push_back(topic);
      return;
    }
    if (topics.empty()) return error(number, word + " before the first @topic");
    if (value.empty()) return error(number, word + " without a value");
    // A title is stored as it stands, without going through markup, so a link in it would not be
    // converted.
    if (word == "@title" && value.find("[[") != std::string::npos)
      error(number, "a link in a title");
    else if (word == "@title")
      topics.back().title = value;
    else if (word == "@next")
      topics.back().next = value;
    else if (word == "@previous")
      topics.back().previous = value;
    else
      error(number, "unknown directive " + word);
  }

  int find(const std::string& name) const {
    auto at = index.find(Fold(name));
    return at == index.end() ? -1 : at->second;
  }

  // Runs after the whole source is split, which lets a topic name one that comes later. Past this
  // point find cannot fail for a next or previous name, which neighbour relies on.
  void resolveNames() {
    if (find("Contents") < 0) error(1, "no topic named \"Contents\"");
    if (topics.size() > 0x7FFF) error(1, "more topics than a help file can hold");
    for (const Topic& topic : topics)
      for (const std::string* name : {&topic.next, &topic.previous})
        if (!name->empty() && Fold(*name) != "NONE" && find(*name) < 0)
          topicError(topic, "next or previous topic \"" + *name + "\" does not exist");
  }

  // Text with [[...]] links as stored (markup) and as shown (its width).
  struct Piece {
    std::string markup;
    int width = 0;
  };
  // Alternates plain text and links. With Lists as topic 26, "see [[the list|Lists]] now" stores
  // the link as its text between "[.." and "]", then 001A in angle brackets; the width is 16,
  // since only the shown text counts. An unknown target is reported and adds nothing.
  Piece markup(const std::string& text, int line, Topic& from) {
    Piece piece;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t open = text.find("[[", at);
      std::string plain =
          text.substr(at, open == std::string::npos ? std::string::npos : open - at);
      if (plain.find("[..") != std::string::npos)
        error(line, "\"[..\" would be read as a link; write it another way");
      piece.markup += plain;
      piece.width += int(plain.size());
      if (open == std::string::npos) break;
      std::size_t close = text.find("]]", open + 2);
      if (close == std::string::npos) {
        error(line, "a link without its closing \"]]\"");
        break;
      }
      std::string inside = text.substr(open + 2, close - open - 2);
      std::size_t bar = inside.find('|');
      std::string shown = Trim(bar == std::string::npos ? inside : inside.substr(0, bar));
      std::string name = Trim(bar == std::string::npos ? inside : inside.substr(bar + 1));
      int target = find(name);
      if (shown.empty()) error(line, "a link with no text");
      if (target < 0) {
        error(line, "a link to \"" + name + "\", which is no topic");
      } else {
        // This is what checkReachable follows; a set, so a repeated link counts once.
        from.targets.insert(target);
        piece.markup += "[.." + shown + "]<" + Hex4(target) + ">";
        piece.width += int(shown.size());
      }
      at = close + 2;
    }
    return piece;
  }

  // Words of running text: spaces inside a link do not break it.
  std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::string word;
    // While this is set, spaces stay in the word: "go to [[Key list]] now" gives four words, the
    // third being the whole link. A link left open swallows the rest of the text, and markup then
    // reports it.
    bool inLink = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!inLink && text.compare(i, 2, "[[") == 0) inLink = true;
      if (inLink && text.compare(i, 2, "]]") == 0) {
        word += "]]";
        ++i;
        inLink = false;
        continue;
      }
      if (text[i] == ' ' && !inLink) {
        if (!word.empty()) result.push_back(word);
        word.clear();
      } else {
        word += text[i];
      }
    }
    if (!word.empty()) result.push_back(word);
    return result;
  }

  void check(int line, const Piece& piece) {
    // The width is what the window shows; the stored size below also counts link markup, ten bytes
    // a link besides its text.
    if (piece.width > HelpTextWidth)
      error(line, "a line " + std::to_string(piece.width) + " columns wide (at most " +
                      std::to_string(HelpTextWidth) + ")");
    if (piece.markup.size() > LineLimit) error(line, "a line too long for the help file");
    if (!piece.markup.empty() && piece.markup[0] == '<' &&
        piece.markup.find('>') != std::string::npos)
      error(line, "a line that starts with \"<\" and holds \">\" would end the topic");
  }

  void addLine(Topic& topic, int line, const Piece& piece) {
    check(line, piece);
    topic.lines.push_back(piece.markup);
  }

  // Running text (or a list item, with its "- " and a hanging indent)
  // wrapped to the window.
  void wrap(Topic& topic, int line, const std::string& text, bool item) {
    std::string indent = item ? "  " : "";
    Piece current{item ? "- " : "", item ? 2 : 0};
    // True while the line holds no word yet, even if it has an indent. It keeps a word wider than
    // the window from pushing out a line with only the indent first; check then reports the word's
    // own line.
    bool empty = true;
    for (const std::string& word : words(text)) {
      Piece piece = markup(word, line, topic);
      // The 1 is the space between words: at width 68 a word of 3 fills the line to 72, and a word
      // of 4 starts a new one.
      if (!empty && current.width + 1 + piece.width > HelpTextWidth) {
        addLine(topic, line, current);
        current = {indent, int(indent.size())};
        empty = true;
      }
      if (!empty) {
        current.markup += ' ';
        current.width += 1;
      }
      current.markup += piece.markup;
      current.width += piece.width;
      empty = false;
    }
    if (!empty) addLine(topic, line, current);
  }

  void render(int which) {
    Topic& topic = topics[which];
    std::string block;
    int blockLine = 0;
    bool item = false;
    // Writes out the pending paragraph or item and resets both. It has to run before a blank line,
    // a kept line or a new item is taken up, or the stored order would differ from the source.
    auto flush = [&] {
      if (!block.empty()) wrap(topic, blockLine, block, item);
      block.clear();
      item = false;
    };
    bool lastBlank = true;  // no empty line at the start of a topic
    for (const SourceLine& source : topic.body) {
      const std::string& text = source.text;
      if (Trim(text).empty()) {
        flush();
        if (!lastBlank) topic.lines.push_back("");
        lastBlank = true;
        continue;
      }
      lastBlank = false;
      if (text[0] == '|') {
        flush();
        // One space after the bar is dropped; further ones stay as indentation.
        std::string kept = text.size() > 1 && text[1] == ' ' ? text.substr(2) : text.substr(1);
        while (!kept.empty() && kept.back() == ' ') kept.pop_back();
        addLine(topic, source.number, markup(kept, source.number, topic));
      } else if (text.compare(0, 2, "- ") == 0) {
        flush();
        block = Trim(text.substr(2));
        blockLine = source.number;
        item = true;
      } else {
        // Running text continues an open item as well as a paragraph. The number of the block's
        // first line is what errors found while wrapping report.
        if (block.empty()) blockLine = source.number;
        block += (block.empty() ? "" : " ") + Trim(text);
      }
    }
    // The body may end without a blank line, which leaves the last block pending.
    flush();
    while (!topic.lines.empty() && topic.lines.back().empty()) topic.lines.pop_back();
    // The title becomes the first line of the stored text, so the same limits apply to it.
    check(topic.line, {topic.title, int(topic.title.size())});
  }

  void checkReachable() {
    int contents = find("Contents");
    std::vector<bool> reached(topics.size());
    std::vector<int> todo{contents};
    reached[contents] = true;
    while (!todo.empty()) {
      int at = todo.back();
      todo.pop_back();
      for (int target : topics[at].targets)
        if (!reached[target]) {
          // Marked when pushed, so a topic enters the list once and links in a circle come to an
          // end.
          reached[target] = true;
          todo.push_back(target);
        }
    }
    for (std::size_t i = 0; i < topics.size(); ++i) {
      if (reached[i]) continue;
      // Tells two cases apart: topics that link only to each other are linked but unreachable,
      // while a topic's link to itself does not count.
      bool linked = false;
      for (std::size_t j = 0; j < topics.size(); ++j)
        if (j != i && topics[j].targets.count(int(i))) linked = true;
      topicError(topics[i],
                 linked ? "cannot be reached from \"Contents\"" : "no topic links to it");
    }
  }

  // An empty name means the neighbour in the source; the first topic has none before it and the
  // last none after it.
  std::uint16_t neighbour(const std::string& name, int fallback) const {
    if (name.empty())
      return fallback >= 0 && fallback < int(topics.size()) ? std::uint16_t(fallback) : NoTopic;
    if (Fold(name) == "NONE") return NoTopic;
    return std::uint16_t(find(name));
  }

  // The layout is the signature, a skipped word, the node count, the root, the child pairs, the
  // bit stream, the topic table and, in the last four bytes, the offset of that table.
  std::vector<std::uint8_t> encode() {
    std::vector<std::string> texts;
    std::uint64_t counts[256] = {};
    for (const Topic& topic : topics) {
      std::string text = topic.title + "\n";
      for (const std::string& line : topic.lines) text += line + "\n";
      text += std::string(EndLine) + "\n";
      for (unsigned char c : text) ++counts[c];
      texts.push_back(text);
    }

    // The Huffman tree: the two lightest nodes join first; ties go to the
    // node made first, so that the file is the same on every build.
    struct Node {
      std::uint64_t weight;
      int number;
    };
    // priority_queue keeps the greatest element on top, so ordering by heavier brings the lightest
    // node up.
    auto heavier = [](const Node& a, const Node& b) {
      return a.weight != b.weight ? a.weight > b.weight : a.number > b.number;
    };
    std::priority_queue<Node, std::vector<Node>, decltype(heavier)> queue(heavier);
    for (int c = 0; c < 256; ++c)
      if (counts[c]) queue.push({counts[c], c});
    // A tree needs two leaves.
    if (queue.size() < 2) queue.push({0, counts[0] ? 1 : 0});
    std::vector<std::pair<int, int>> children;  // {on 1, on 0} of node 256 + k
    while (queue.size() > 1) {
      Node zero = queue.top();
      queue.pop();
      Node one = queue.top();
      queue.pop();
      // The lighter node goes on 0. With a 5 times, b twice and c once, c and b join as node 256
      // of weight 3, which then joins a as 257: a gets 1, b 01 and c 00.
      children.push_back({one.number, zero.number});
      // children already holds the new pair, so 255 plus its size is the 256 + k of that pair.
      queue.push({zero.weight + one.weight, 255 + int(children.size())});
    }
    int root = queue.top().number;
    std::vector<std::string> codes(256);
    std::vector<std::pair<int, std::string>> walk{{root, ""}};
    while (!walk.empty()) {
      auto [node, code] = walk.back();
      walk.pop_back();
      if (node < 256) {
        codes[node] = code;
        continue;
      }
      walk.push_back({children[node - 256].first, code + "1"});
      walk.push_back({children[node - 256].second, code + "0"});
    }

    std::vector<std::uint8_t> file(Signature, Signature + 7);
    auto word = [&file](unsigned value) {
      file.push_back(std::uint8_t(value));
      file.push_back(std::uint8_t(value >> 8));
    };
    auto dword = [&](std::uint32_t value) {
      word(value & 0xFFFF);
      word(value >> 16);
    };
    word(0);  // the word readers skip
    // All 256 byte values count as nodes, used or not, so inner nodes are numbered from 256.
    word(unsigned(256 + children.size()));
    word(unsigned(root));
    for (auto [one, zero] : children) {
      word(unsigned(one));
      word(unsigned(zero));
    }

    // The texts back to back in one bit stream: most start inside a byte.
    std::size_t textStart = file.size();
    std::uint64_t bit = 0;
    std::vector<std::uint64_t> starts;
    for (const std::string& text : texts) {
      starts.push_back(bit);
      for (unsigned char c : text)
        for (char b : codes[c]) {
          // Bits fill each byte from the top: bit 10 lands in the second byte with mask 0x20.
          if (bit % 8 == 0) file.push_back(0);
          if (b == '1') file.back() |= std::uint8_t(0x80 >> (bit % 8));
          ++bit;
        }
    }

    std::uint32_t tableOffset = std::uint32_t(file.size());
    word(unsigned(topics.size()));
    for (std::size_t i = 0; i < topics.size(); ++i) {
      const Topic& topic = topics[i];
      word(unsigned(topic.name.size()));
      file.insert(file.end(), topic.name.begin(), topic.name.end());
      file.push_back(0);
      // A text that starts at bit 19 is stored as byte 2 past textStart and bit 3 within it.
      dword(std::uint32_t(textStart + starts[i] / 8));
      word(unsigned(starts[i] % 8));
      word(neighbour(topic.next, int(i) + 1));
      word(neighbour(topic.previous, int(i) - 1));
    }
    dword(tableOffset);
    return file;
  }

  // The order must not change after split, since index, targets and the stored links hold
  // positions in it.
  std::vector<Topic> topics;
  std::map<std::string, int> index;  // folded name -> topic
  std::vector<std::string> errors;
};

}  // namespace

HelpCompileResult CompileHelp(const std::string& source) { return Compiler().run(source); }
