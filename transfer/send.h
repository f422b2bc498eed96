// Sending a variable file, a group file or a backup to the calculator.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ti85_vars/var_file.h"

// The "~Send" command. Runs inside the transfer frame (TransferWindow open).
void SendVariables();

// What the calculator did with one variable of a file sent.
enum class SentFate {
  Taken,        // it took the variable
  Skipped,      // it declined this one variable; the transfer went on
  Refused,      // it declined the variable and ended the transfer
  OutOfMemory,  // it had no room left and ended the transfer
};

struct SentVariable {
  std::string label;  // as the status texts say it: "real 'A'", "memory backup"
  SentFate fate;
};

// How a send ended, and the calculator's answer to each variable offered,
// in order (variables after one that ended the transfer are not listed).
struct SendResult {
  enum Ending { Done, FileRefused, LinkFailed, Stopped } ending = Done;
  std::vector<SentVariable> variables;
  std::size_t inFile = 0;  // the variables the file holds
  bool backup = false;     // the file was a memory backup
};

// The command after its file dialog: loads, checks and sends this file,
// telling the user of every failure as the command does.
SendResult SendVariableFile(const std::string& name);

// The two halves of SendVariableFile, for a job that checks every file
// before it sends any: the file read and checked (none after a failure,
// which has been reported), and a checked file sent.
std::optional<VarFile> LoadVariableFile(const std::string& name);
SendResult SendLoadedFile(const VarFile& file);

// What the user is told after a send the calculator did not take whole:
// "The calculator stopped the transfer: 1 of 7 variables sent." when it
// ended the transfer, "2 of 7 variables were skipped by the calculator."
// when it declined some, "The calculator refused the memory backup." for a
// backup; "" when it took everything, and after a failure
// of the file or the link (which has its own message).
std::string SendSummary(const SendResult& result);
