// help-compiler SOURCE OUTPUT: writes the help file, or lists every error
// (with the source's name) and writes nothing.
#include <iostream>
#include <sstream>

#include "platform/file_io.h"
#include "tools/help_compiler/help_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: help-compiler SOURCE OUTPUT\n";
    return 2;
  }
  std::string why;
  auto source = ReadFileCapped(argv[1], 4 << 20, &why);
  if (!source) {
    std::cerr << "help-compiler: " << argv[1] << ": " << why << "\n";
    return 1;
  }
  HelpCompileResult result = CompileHelp(std::string(source->begin(), source->end()));
  for (const std::string& error : result.errors) std::cerr << argv[1] << ":" << error << "\n";
  if (!result.errors.empty()) return 1;
  if (!SaveFileSafely(argv[2], result.file, &why)) {
    std::cerr << "help-compiler: " << argv[2] << ": " << why << "\n";
    return 1;
  }
  return 0;
}
