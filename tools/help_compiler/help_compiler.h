// The help compiler: turns the readable help source into the program's
// help file (tessaro.hlp), with a Huffman code built from the text.
//
// The source, line by line:
//   # ...              a comment (in the first column)
//   @topic NAME        starts a topic; links and the buttons find it by NAME
//   @title TEXT        the title shown above its text (default: NAME)
//   @next NAME         the topic "Next" shows; "none" for none (default:
//   @previous NAME     the next topic in the source) / the one "Previous"
//                      shows (default: the topic before it)
//   | TEXT             a line kept exactly as written (tables, commands)
//   - TEXT             starts a list item, wrapped with a hanging indent
//   TEXT               running text: lines are joined and wrapped
//   (blank)            ends a paragraph or item; kept as one empty line
// In text, [[NAME]] links to topic NAME and shows the name, [[TEXT|NAME]]
// shows TEXT. Every link must name a topic, every topic must be reached
// from "Contents" by links, and nothing may be wider than the window.
// Text is ASCII without tabs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Columns of text the help window shows without scrolling sideways.
inline constexpr int HelpTextWidth = 72;

struct HelpCompileResult {
  std::vector<std::uint8_t> file;  // empty when there are errors
  std::vector<std::string> errors;  // "LINE: message" or "topic \"X\": message"
};

HelpCompileResult CompileHelp(const std::string& source);
