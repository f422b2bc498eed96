// The ti85-files commands that make variables from values and take them out
// of a spreadsheet or a memory backup: make, csv and unbackup. args holds
// the command word first; the exit status is RunTi85Files's.
#pragma once

#include <ostream>
#include <string>
#include <vector>

int MakeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int CsvCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int UnbackupCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
