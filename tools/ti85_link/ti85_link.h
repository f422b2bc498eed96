// ti85-link: the program's link jobs from a command line. The jobs are the
// program's own commands (ReceiveTransfer, SendVariableFile, the cable test
// and the autodetection) running over the kit's batch face; only the names
// of the files they write and the report of what happened are the tool's.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

#include "ti85_vars/var_file.h"
#include "tools/ti85_link/link_options.h"
#include "ui/batch_backend.h"

namespace LinkExit {
constexpr int Done = 0;
constexpr int LinkFailed = 1;
constexpr int Usage = 2;
constexpr int FileFailed = 3;
}  // namespace LinkExit

// Runs one job with the machine and the kit's face already in use; the
// exit status.
int RunLinkJob(const LinkOptions& options, BatchBackend& face);

// The name a received file gets in a folder: a single variable's name made
// safe with its type's extension ("A.85n"), else "group-YYYYMMDD-HHMMSS.85g"
// or "backup-YYYYMMDD-HHMMSS.85b" at that time.
std::string ContentFileName(const VarFile& file, const std::tm& when);

// The one file the job's -o names (receive into a file, screen into a
// picture, ".png" added to a name without extension), or empty when it
// names a folder, the terminal, or nothing.
std::string OutputFileName(const LinkOptions& options);

// Opens the --trace file ("-": stderr) under the rule of every file the
// tool writes: an existing file is replaced only with --force, and the trace
// is never the file the job writes or one it sends. None, with the message
// in *why and the exit status in *status, when refused.
std::FILE* OpenTraceFile(const LinkOptions& options, std::string* why, int* status);
