/*
 * Turns the bytes of a help file into a code tree and a topic table, then decodes single topics on
 * demand. load checks the structure once through read, and decode relies on those checks when it
 * walks the tree without testing child numbers. HelpFile keeps no copy of the bytes, so decode
 * must get the same bytes that load saw. Each decoded body line passes through TakeOutLinks, which
 * replaces link markup with columns and a topic index.
 */
#include "shell/help_file.h"

#include <cstring>
#include <optional>

namespace {

// Little-endian fields read over a bounded span; a read past the end gives
// none and leaves the cursor where it was.
class FieldReader {
 public:
  FieldReader(std::span<const std::uint8_t> bytes, std::size_t at) : data(bytes), pos(at) {}
  std::optional<std::uint16_t> word() {
    // The cursor may start past the end, since the table offset comes from the file; testing that
    // first keeps the unsigned subtraction from wrapping round to a huge remainder.
    if (pos > data.size() || data.size() - pos < 2) return std::nullopt;
    std::uint16_t value = std::uint16_t(data[pos] | data[pos + 1] << 8);
    pos += 2;
    return value;
  }
  std::optional<std::uint32_t> dword() {
    if (pos > data.size() || data.size() - pos < 4) return std::nullopt;
    std::uint32_t value = std::uint32_t(data[pos]) | std::uint32_t(data[pos + 1]) << 8 |
                          std::uint32_t(data[pos + 2]) << 16 | std::uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return value;
  }
  std::optional<std::string> bytes(std::size_t count) {
    if (pos > data.size() || data.size() - pos < count) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(data.data() + pos), count);
    pos += count;
    return text;
  }

 private:
  std::span<const std::uint8_t> data;
  std::size_t pos;
};

// The bits of a topic's text, most significant bit of each byte first.
class BitReader {
 public:
  // The remainder turns a position of 8 into 0 of the same byte, and 64 bits hold eight times any
  // 32-bit offset. Offset 2 with position 3 gives bit 19, which next reads from byte 2 with a
  // shift of 4.
  BitReader(std::span<const std::uint8_t> bytes, std::uint32_t offset, int bitPosition)
      : data(bytes), bit(std::uint64_t(offset) * 8 + std::uint64_t(bitPosition % 8)) {}
  // 0 or 1; -1 at the end of the file.
  int next() {
    if (bit / 8 >= data.size()) return -1;
    int value = (data[bit / 8] >> (7 - bit % 8)) & 1;
    ++bit;
    return value;
  }

 private:
  std::span<const std::uint8_t> data;
  std::uint64_t bit;
};

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

char FoldAz(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool SameHelpName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAz(a[i]) != FoldAz(b[i])) return false;
  return true;
}

HelpFileStatus HelpFile::load(std::span<const std::uint8_t> bytes) {
  *this = HelpFile();
  // read appends to the tree and the table as it goes, so a failure halfway leaves entries that
  // the second reset drops.
  HelpFileStatus status = read(bytes);
  if (status != HelpFileStatus::Ok) *this = HelpFile();
  return status;
}

HelpFileStatus HelpFile::read(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t signatureSize = sizeof HelpSignature - 1;
  if (bytes.size() < signatureSize || std::memcmp(bytes.data(), HelpSignature, signatureSize) != 0)
    return HelpFileStatus::NotHelpFile;

  FieldReader header(bytes, signatureSize);
  auto skipped = header.word();
  auto nodes = header.word();
  auto rootNode = header.word();
  if (!skipped || !nodes || !rootNode) return HelpFileStatus::Malformed;
  // A leaf as root would decode characters without taking a bit, forever.
  if (*nodes <= 256 || *rootNode < 256 || *rootNode >= *nodes) return HelpFileStatus::Malformed;
  for (int k = 256; k < *nodes; ++k) {
    auto one = header.word();
    auto zero = header.word();
    // A child may be any node, even one above its parent: decode takes a bit for every step, so a
    // loop ends with the bytes at the latest.
    if (!one || !zero || *one >= *nodes || *zero >= *nodes) return HelpFileStatus::Malformed;
    oneChild.push_back(*one);
    zeroChild.push_back(*zero);
  }
  root = *rootNode;

  if (bytes.size() < 4) return HelpFileStatus::Malformed;
  auto tableOffset = FieldReader(bytes, bytes.size() - 4).dword();
  FieldReader entries(bytes, *tableOffset);
  auto count = entries.word();
  if (!count) return HelpFileStatus::Malformed;
  // The count is signed: 0xFFFF is -1, so the loop does not run and the file is Ok with no topics.
  for (int i = 0; i < std::int16_t(*count); ++i) {
    HelpTopic topic;
    auto nameLength = entries.word();
    if (!nameLength || std::int16_t(*nameLength) < 0) return HelpFileStatus::Malformed;
    if (*nameLength > 0) {
      auto name = entries.bytes(*nameLength + 1u);
      if (!name) return HelpFileStatus::Malformed;
      name->pop_back();  // the zero byte after the name
      topic.name = *name;
    }
    auto offset = entries.dword();
    auto bitPosition = entries.word();
    auto next = entries.word();
    auto previous = entries.word();
    // Offset, next and previous are not compared with the file or the table here; BitReader and
    // ShellHelpWindow::goToTopic deal with values out of range.
    if (!offset || !bitPosition || !next || !previous || *bitPosition > 8)
      return HelpFileStatus::Malformed;
    topic.offset = *offset;
    topic.bitPosition = *bitPosition;
    topic.next = *next;
    topic.previous = *previous;
    table.push_back(std::move(topic));
  }
  return HelpFileStatus::Ok;
}

int HelpFile::find(std::string_view name) const {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (SameHelpName(table[i].name, name)) return int(i);
  return -1;
}

HelpText HelpFile::decode(std::span<const std::uint8_t> bytes, int index) const {
  HelpText text;
  if (index < 0 || index >= int(table.size()) || oneChild.empty()) return text;
  BitReader bits(bytes, table[index].offset, table[index].bitPosition);
  // One line up to its line end, its first HelpLineLimit characters kept;
  // false when the file ends first.
  auto readLine = [&](std::string& line) {
    line.clear();
    for (;;) {
      int node = root;
      while (node >= 256) {
        int bit = bits.next();
        if (bit < 0) return false;
        node = bit ? oneChild[node - 256] : zeroChild[node - 256];
      }
      if (node == '\n') return true;
      // Characters past the limit, which counts link markup too, are still decoded so that the
      // next line starts at its own first bit.
      if (node != 0 && line.size() < HelpLineLimit) line += char(node);
    }
  };
  std::string line;
  if (!readLine(line)) return text;
  text.hasTitle = true;
  text.title = line;
  while (text.body.size() < HelpBodyLineLimit && readLine(line)) {
    if (!line.empty() && line[0] == '<' && line.find('>') != std::string::npos) break;
    text.body.push_back(TakeOutLinks(line));
  }
  return text;
}

// Edits the line from left to right. In "See [..Keys]<000A> now" the "[" is at 4, the text at 7,
// "]" at 11, "<" at 12 and ">" at 17; the line becomes "See Keys now" with a link over 4 to 7 and
// target 10.
HelpLine TakeOutLinks(std::string line) {
  HelpLine result;
  std::size_t scan = 0;
  for (;;) {
    std::size_t open = line.find('[', scan);
    if (open == std::string::npos) break;
    if (open + 1 >= line.size() || line[open + 1] != '.') {
      scan = open + 1;
      continue;
    }
    if (open + 2 >= line.size() || line[open + 2] != '.') {
      scan = open + 2;
      continue;
    }
    std::size_t textStart = open + 3;
    std::size_t close = line.find(']', textStart);
    // A bracket not found passes npos down the chain, so the one test of greater covers all three.
    std::size_t less = close == std::string::npos ? close : line.find('<', close);
    std::size_t greater = less == std::string::npos ? less : line.find('>', less);
    bool markup = greater != std::string::npos && greater == less + 5;
    for (std::size_t k = 1; markup && k <= 4; ++k) markup = IsHexDigit(line[less + k]);
    if (!markup) {
      scan = textStart;
      continue;
    }
    std::uint16_t target = 0;
    for (std::size_t k = 1; k <= 4; ++k)
      target = std::uint16_t(target << 4 | HexValue(line[less + k]));
    std::string linkText = line.substr(textStart, close - textStart);
    line = line.substr(0, open) + linkText + line.substr(greater + 1);
    if (!linkText.empty())
      result.links.push_back({int(open), int(open + linkText.size() - 1), target});
    // Going on behind the text means later cuts happen to its right, so the columns recorded so
    // far stay valid.
    scan = open + linkText.size();
  }
  result.text = std::move(line);
  return result;
}
