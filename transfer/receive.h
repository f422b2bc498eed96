// Receiving variables and backups from the calculator into a variable file.
#pragma once

// The "~Recieve" command. Runs inside the transfer frame (TransferWindow open).
void ReceiveVariables();
