// Sending a variable file, a group file or a backup to the calculator.
#pragma once

// The "~Send" command. Runs inside the transfer frame (TransferWindow open).
void SendVariables();
