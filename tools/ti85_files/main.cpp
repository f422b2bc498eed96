/*
 * Hands the words after the program name to the command; failing to close standard output changes
 * only a Done status.
 */
#include <iostream>

#include "platform/standard_output.h"
#include "tools/ti85_files/ti85_files.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = RunTi85Files(args, std::cout, std::cerr);
  if (!CloseStandardOutput("ti85-files") && status == FilesExit::Done) status = FilesExit::FileFailed;
  return status;
}
