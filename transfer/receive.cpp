#include "transfer/receive.h"

#include <memory>
#include <optional>
#include <string>

#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "link/quiet_line.h"
#include "link/silence.h"
#include "platform/machine.h"
#include "platform/save_as.h"
#include "ti85_vars/var_file.h"
#include "ti85_vars/var_types.h"
#include "transfer/receive_list.h"
#include "transfer/transfer_ui.h"

namespace {

constexpr char NotTi85[] = "Error: Calculator is not a TI-85!\n";
constexpr char BadHeader[] = "Error: Calculator sent a bad variable header!\n";
// The PC answers the packet after each variable's data only after this pause.
constexpr unsigned NextHeaderPauseMs = 200;

// Ends a receive that failed: the message, the normal pointer and, after a
// packet that no TI-85 sent, the line reset. Always false.
bool Fail(const std::string& message, bool resetLine) {
  ShowTransferError(message);
  SetTransferBusy(false);
  if (resetLine) ResetLine();
  return false;
}

// A packet the transfer goes on with: none (a key press) ends it with
// "User Abort!" (or why the port's device failed), a packet from another
// machine with its own message.
bool Usable(const std::unique_ptr<LinkPacket>& packet) {
  if (!packet) return Fail(AbortMessage(), false);
  if (packet->machineId != MachineId::Ti85) return Fail(NotTi85, true);
  return true;
}

// "Recieving " and the type's word, then the name in single quotes unless it
// is a memory backup; none when the header is too short to hold its type
// code and name.
std::optional<std::string> StatusText(const LinkPacket& header) {
  std::optional<std::string> label = HeaderLabel(header.data);
  if (!label) return std::nullopt;
  return "Recieving " + *label;
}

// Sends a reply; false when a key (or the port's device failing) cut it
// short, which ends the receive with "User Abort!" (or the device's reason):
// the key was taken, and the calculator still waits for the rest.
bool Reply(std::uint8_t command) {
  SendReply(command);
  if (LinkAbort == 0) return true;
  LinkAbort = 0;
  return Fail(AbortMessage(), false);
}

// Appends a node to the list and gives it.
ReceiveNode* Append(ReceiveNode* node) {
  node->next = std::make_unique<ReceiveNode>();
  return node->next.get();
}

// The three parts of a memory backup, each into the data of a node; node is
// the one that holds the backup header. Nodes 2 and 3 get empty headers, and
// the list ends with an empty header marked as the end of transmission.
bool ReceiveBackupParts(ReceiveNode* node) {
  for (int part = 1; part <= 3; ++part) {
    SetTransferCaption("Recieving memory backup part " + std::to_string(part));
    node->data = ReceivePacketWithProgress();
    if (!Usable(node->data) || !Reply(Command::Acknowledge)) return false;
    node = Append(node);
    node->header = std::make_unique<LinkPacket>();
  }
  node->header->commandId = Command::EndOfTransmission;
  return true;
}

// A memory backup is a file of its own. One that followed other variables
// in the same transfer is dropped from the list, so that the variables can
// still be saved; true when that happened.
bool DropLateBackup(ReceiveNode& first) {
  for (ReceiveNode* node = first.next.get(); node; node = node->next.get()) {
    if (node->data && node->header && HeaderTypeCode(node->header->data) == BackupTypeCode) {
      node->data.reset();
      node->next.reset();
      return true;
    }
  }
  return false;
}

// Asks for a name and writes the variable file. Whatever happens, the
// caption ends as "Transfer status" with the value 0.
void SaveTransfer(ReceiveNode& first) {
  // Encoded before a name is asked for, so that a transfer no file can hold
  // is refused before anything is written.
  std::optional<Bytes> bytes = TransferFileBytes(first);
  if (!bytes) {
    ResetTransferStatus();
    return;
  }

  // A failed save or a "no" to the overwrite question asks again: only
  // Cancel gives the transfer up.
  const SaveAsVerbs verbs = {AskSaveName, TransferFileExists, AskOverwrite, SetTransferBusy, ShowTransferError};
  SaveThroughDialog(verbs, ReceiveListSaveMask(first), *bytes);
  ResetTransferStatus();
}

}  // namespace

bool ReceiveTransfer(ReceiveNode& first) {
  LinkSilenceWatch silence(LinkOpener::Calculator);
  SetTransferBusy(true);
  SetTransferStatus("Waiting for data...", 0);
  RefreshTransferScreen();
  if (!AwaitQuietLine(LinkOpener::Calculator)) {
    LinkAbort = 0;
    return Fail(AbortMessage(), false);
  }
  first.header = ReceivePacket();
  if (!Usable(first.header)) return false;

  // Each pass takes the variable whose header the node holds; the first
  // packet is taken as a header whatever its command.
  for (ReceiveNode* node = &first;;) {
    std::optional<std::string> status = StatusText(*node->header);
    if (!status) return Fail(BadHeader, true);
    if (!Reply(Command::Acknowledge) || !Reply(Command::ClearToSend)) return false;
    SetTransferCaption(*status);
    RefreshTransferScreen();
    // The calculator's acknowledge of the clear to send; its content does
    // not matter.
    if (!ReceivePacket()) return Fail(AbortMessage("Timeout!"), false);
    if (node->header->data[2] == BackupTypeCode) {
      if (!ReceiveBackupParts(node)) return false;
      break;
    }
    node->data = ReceivePacketWithProgress();
    if (!Usable(node->data) || !Reply(Command::Acknowledge)) return false;
    node = Append(node);
    node->header = ReceivePacket();
    if (!Usable(node->header)) return false;
    DelayMs(NextHeaderPauseMs);
    if (node->header->commandId != Command::VariableHeader) break;
  }
  if (!Reply(Command::Acknowledge)) return false;
  SetTransferBusy(false);
  return true;
}

std::optional<Bytes> TransferFileBytes(ReceiveNode& first) {
  if (DropLateBackup(first)) {
    ShowTransferError(
        "The memory backup that came after the variables can't be saved with them in one file. "
        "Only the variables are saved.");
  }
  std::string why;
  std::optional<Bytes> bytes = EncodeReceiveList(first, &why);
  if (!bytes) ShowTransferError("The transfer can't be saved as a variable file:\n" + why);
  return bytes;
}

void ReceiveVariables() {
  if (!LinkPortReady()) return;
  // The whole transfer, freed on every way out of here.
  ReceiveNode list;
  if (ReceiveTransfer(list)) SaveTransfer(list);
}
