// ti85-link: the program's link jobs from a command line. The jobs are the
// program's own commands (ReceiveTransfer, SendVariableFile, the cable test
// and the autodetection) running over the kit's batch face; only the names
// of the files they write and the report of what happened are the tool's.
#pragma once

#include <ctime>
#include <string>

#include "platform/ui/batch_backend.h"
#include "tools/ti85_link/batch_machine.h"
#include "tools/ti85_link/link_options.h"
#include "transfer/var_file.h"

namespace LinkExit {
constexpr int Done = 0;
constexpr int LinkFailed = 1;
constexpr int Usage = 2;
constexpr int FileFailed = 3;
}  // namespace LinkExit

// Runs one job with the machine and the kit's face already in use; the
// exit status.
int RunLinkJob(const LinkOptions& options, BatchBackend& face, BatchMachine& machine);

// The name a received file gets in a folder: a single variable's name made
// safe with its type's extension ("A.85n"), else "group-YYYYMMDD-HHMMSS.85g"
// or "backup-YYYYMMDD-HHMMSS.85b" at that time.
std::string ContentFileName(const VarFile& file, const std::tm& when);
