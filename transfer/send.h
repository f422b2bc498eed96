// Sending a variable file, a group file or a backup to the calculator.
#pragma once

#include <string>
#include <vector>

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
};

// The command after its file dialog: loads, checks and sends this file,
// telling the user of every failure as the command does.
SendResult SendVariableFile(const std::string& name);
