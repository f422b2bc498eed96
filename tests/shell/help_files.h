// Small help files built by hand for tests: a complete code tree in which
// every byte is its own eight bits, most significant first (so a text can
// be placed at any bit position), and a topic table as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct HandTopic {
  std::string name;
  std::string text;  // title line, body lines, end line: all of it
  int bitPosition = 0;
  std::uint16_t next = 0xFFFF;
  std::uint16_t previous = 0xFFFF;
};

// Where the header's fields and the table sit in a hand-built file.
namespace HandFile {
constexpr std::size_t NodeCount = 9, Root = 11, Nodes = 13;
constexpr int InternalNodes = 255;
}  // namespace HandFile

inline void PutWord(std::vector<std::uint8_t>& file, unsigned value) {
  file.push_back(std::uint8_t(value));
  file.push_back(std::uint8_t(value >> 8));
}

inline void PutDword(std::vector<std::uint8_t>& file, std::uint32_t value) {
  PutWord(file, value & 0xFFFF);
  PutWord(file, value >> 16);
}

// Node 255 + i is heap node i (1..255) of a complete tree over the 256
// leaves: its children are heap nodes 2i (on 0) and 2i + 1 (on 1), which
// are leaves from heap index 256 on.
inline std::vector<std::uint8_t> BuildHelpFile(const std::vector<HandTopic>& topics) {
  std::vector<std::uint8_t> file{'J', 'P', 'H', 'L', 'P', '3', '9'};
  PutWord(file, 0);
  PutWord(file, 256 + HandFile::InternalNodes);
  PutWord(file, 256);  // heap node 1
  auto number = [](int heap) { return heap >= 256 ? heap - 256 : 255 + heap; };
  for (int i = 1; i <= HandFile::InternalNodes; ++i) {
    PutWord(file, unsigned(number(2 * i + 1)));
    PutWord(file, unsigned(number(2 * i)));
  }
  std::vector<std::uint32_t> offsets;
  for (const HandTopic& topic : topics) {
    offsets.push_back(std::uint32_t(file.size()));
    // Filler bits before the text: ones, so that a reader that does not
    // skip them decodes other bytes.
    std::vector<bool> bits(std::size_t(topic.bitPosition % 8), true);
    for (unsigned char c : topic.text)
      for (int b = 7; b >= 0; --b) bits.push_back((c >> b) & 1);
    for (std::size_t at = 0; at < bits.size(); ++at) {
      if (at % 8 == 0) file.push_back(0);
      if (bits[at]) file.back() |= std::uint8_t(0x80 >> (at % 8));
    }
  }
  std::uint32_t table = std::uint32_t(file.size());
  PutWord(file, unsigned(topics.size()));
  for (std::size_t i = 0; i < topics.size(); ++i) {
    PutWord(file, unsigned(topics[i].name.size()));
    if (!topics[i].name.empty()) {
      file.insert(file.end(), topics[i].name.begin(), topics[i].name.end());
      file.push_back(0);
    }
    PutDword(file, offsets[i]);
    PutWord(file, unsigned(topics[i].bitPosition));
    PutWord(file, topics[i].next);
    PutWord(file, topics[i].previous);
  }
  PutDword(file, table);
  return file;
}

// The offset of the topic table, from the last four bytes.
inline std::size_t TableOffset(const std::vector<std::uint8_t>& file) {
  std::size_t end = file.size();
  return file[end - 4] | file[end - 3] << 8 | file[end - 2] << 16 |
         std::size_t(file[end - 1]) << 24;
}

inline void SetWord(std::vector<std::uint8_t>& file, std::size_t at, unsigned value) {
  file[at] = std::uint8_t(value);
  file[at + 1] = std::uint8_t(value >> 8);
}
