// Receiving variables and backups from the calculator into a variable file.
// The transfer layer (transfer/: receiving, and sending in send.h) stands
// on the link layer and the variable files; what it shows the user goes
// through transfer_ui.h, which the shell does.
#pragma once

#include <optional>

#include "ti85_vars/var_file.h"
#include "transfer/receive_list.h"

// The "~Recieve" command. Runs inside the transfer frame (TransferWindow open).
void ReceiveVariables();

// The command's two halves, for a tool that names its own files. The
// first waits for the calculator and takes the whole transfer into the
// list; false after a failure, which has been reported.
bool ReceiveTransfer(ReceiveNode& first);
// The file the transfer makes: a memory backup that came after variables
// is dropped from the list with a notice; none, after telling the user why,
// when no variable file can hold the transfer.
std::optional<Bytes> TransferFileBytes(ReceiveNode& first);
