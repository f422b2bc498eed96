/*
 * Hands the arguments after the program name to RunTi85Files and returns its status.
 */
#include <iostream>

#include "tools/ti85_files/ti85_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return RunTi85Files(args, std::cout, std::cerr);
}
