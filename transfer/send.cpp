#include "transfer/send.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "link/quiet_line.h"
#include "link/silence.h"
#include "platform/file_io.h"
#include "ti85_vars/var_file.h"
#include "transfer/transfer_ui.h"

namespace {

// A TI-85 copies a received header into a fixed buffer without looking at its
// length, so a longer header overwrites the calculator's memory. The limit on
// a variable header also keeps its name to 8 characters.
constexpr std::size_t MaxVariableHeader = 12;
constexpr std::size_t BackupHeaderLength = 9;

// The refusal reasons that end the transfer; any other skips one variable.
constexpr std::uint8_t RefuseStop = 1;
constexpr std::uint8_t RefuseOutOfMemory = 3;

// Ends a send that a key press (or the port's device failing) broke off:
// the lines back to idle, the normal pointer and "User Abort!" (or why the
// device failed). The caption keeps its last text.
void Abort() {
  ResetLine();
  SetTransferBusy(false);
  ShowTransferError(AbortMessage());
}

// Sends a reply; false when a key (or the port's device failing) cut it
// short, which has been reported as Abort does: the key was taken, and the
// calculator still waits for the rest.
bool Reply(std::uint8_t command) {
  SendReply(command);
  if (LinkAbort == 0) return true;
  LinkAbort = 0;
  Abort();
  return false;
}

// The file is not sent: the message, and the caption back to "Transfer status".
void Refuse(const std::string& message) {
  SetTransferBusy(false);
  ShowTransferError(message);
  ResetTransferStatus();
}

// Sends the packet, again while the calculator answers with a resend
// request (at most MaxResends times); any other answer is taken as its
// acknowledge. False after a key press or when it is still asked for,
// which has been reported.
bool SendAndAwaitAnswer(const LinkPacket& packet, bool withProgress) {
  for (unsigned resends = 0;; ++resends) {
    if (withProgress) {
      SendPacketWithProgress(packet);
    } else {
      SendPacket(packet);
    }
    if (LinkAbort == 1) {
      LinkAbort = 0;
      Abort();
      return false;
    }
    std::unique_ptr<LinkPacket> answer = ReceivePacket();
    if (!answer) {
      Abort();
      return false;
    }
    if (answer->commandId != Command::ResendRequest) return true;
    if (resends == MaxResends) {
      GiveUpExchange("The calculator asked for the PC's packet again " + std::to_string(MaxResends + 1) +
                     " times (it arrived damaged). Check the link cable, then try again.");
      Abort();
      return false;
    }
  }
}

// Why the calculator must not be sent this file, as the tail of the message
// after "File: " and its name; empty when it may. The file's reader has made
// sure that every variable header holds its type code and name.
std::string UnsafeHeader(const VarFile& file) {
  if (file.backup) {
    std::size_t length = file.entries[0].header.size();
    if (length == BackupHeaderLength) return {};
    return " can't be sent:\nits memory backup header has " + std::to_string(length) +
           " bytes.\nA TI-85 takes only 9.\n";
  }
  for (std::size_t i = 0; i < file.entries.size(); ++i) {
    const VarFileEntry& entry = file.entries[i];
    if (entry.header.size() <= MaxVariableHeader) continue;
    return " can't be sent:\nits variable " + std::to_string(i + 1) + ", " + *HeaderLabel(entry.header) +
           ", has a header of " + std::to_string(entry.header.size()) +
           " bytes.\nA TI-85 takes at most 12 (a name of at most 8 characters).\n";
  }
  return {};
}

}  // namespace

// The whole file, checked; none after a failure, which has been reported.
std::optional<VarFile> LoadVariableFile(const std::string& name) {
  SetTransferBusy(true);
  std::string why;
  ReadStep failedAt = ReadStep::Open;
  std::optional<Bytes> buffer = ReadFileCapped(name, VarFileMaxSize, &why, &failedAt);
  if (!buffer) {
    Refuse((failedAt == ReadStep::Open ? "Couldn't open file: " : "Couldn't read file: ") + name + ": " + why);
    return std::nullopt;
  }
  VarFileCheck check = ReadVarFile(*buffer);
  if (!check.ok()) {
    Refuse(VarFileMessage(name, check));
    return std::nullopt;
  }
  if (std::string unsafe = UnsafeHeader(check.file); !unsafe.empty()) {
    Refuse("File: " + name + unsafe);
    return std::nullopt;
  }
  return std::move(check.file);
}

namespace {

// Every variable of the file in turn, each as its header, the calculator's
// decision and, when it takes the variable, its data; then the end of
// transmission.
void SendVariableEntries(const VarFile& file, SendResult& result) {
  auto fail = [&](SendResult::Ending ending) { result.ending = ending; };
  for (const VarFileEntry& entry : file.entries) {
    // The file's reader has made sure that the header holds its type and name.
    const std::string label = *HeaderLabel(entry.header);
    SetTransferCaption("Sending " + label);
    RefreshTransferScreen();
    if (!SendAndAwaitAnswer(*MakePacket(Command::VariableHeader, entry.header), false))
      return fail(SendResult::LinkFailed);

    std::unique_ptr<LinkPacket> decision = ReceivePacket();
    if (!decision) {
      Abort();
      return fail(SendResult::LinkFailed);
    }
    if (decision->commandId == Command::Refusal) {
      // A refusal without a reason byte skips the variable, as an unknown
      // reason does.
      std::uint8_t reason = decision->data.empty() ? 0 : decision->data[0];
      // Every refusal is acknowledged, also one that ends the transfer: a
      // TI-85 waits for it.
      if (!Reply(Command::Acknowledge)) return fail(SendResult::LinkFailed);
      if (reason == RefuseOutOfMemory) {
        result.variables.push_back({label, SentFate::OutOfMemory});
        SetTransferBusy(false);
        ShowTransferError("Calculator out of memory!\n");
        return fail(SendResult::Stopped);
      }
      if (reason == RefuseStop) {
        result.variables.push_back({label, SentFate::Refused});
        SetTransferBusy(false);
        return fail(SendResult::Stopped);
      }
      result.variables.push_back({label, SentFate::Skipped});
      continue;
    }
    if (!Reply(Command::Acknowledge)) return fail(SendResult::LinkFailed);
    if (!SendAndAwaitAnswer(*MakePacket(Command::DataPacket, entry.parts[0]), true))
      return fail(SendResult::LinkFailed);
    result.variables.push_back({label, SentFate::Taken});
  }

  if (!Reply(Command::EndOfTransmission)) return fail(SendResult::LinkFailed);
  if (!ReceivePacket()) {
    Abort();
    return fail(SendResult::LinkFailed);
  }
  SetTransferBusy(false);
}

// The backup header without a status text, the calculator's decision, then
// the three parts. A refusal, whatever its reason, is acknowledged and ends
// the send; no end of transmission follows a backup.
void SendBackup(const VarFileEntry& backup, SendResult& result) {
  const std::string label = *HeaderLabel(backup.header);
  result.ending = SendResult::LinkFailed;
  if (!SendAndAwaitAnswer(*MakePacket(Command::VariableHeader, backup.header), false)) return;
  std::unique_ptr<LinkPacket> decision = ReceivePacket();
  if (!decision) return Abort();
  if (!Reply(Command::Acknowledge)) return;
  if (decision->commandId == Command::Refusal) {
    result.variables.push_back({label, SentFate::Refused});
    result.ending = SendResult::Stopped;
    SetTransferBusy(false);
    return;
  }
  for (std::size_t part = 0; part < backup.parts.size(); ++part) {
    SetTransferCaption("Sending memory backup part " + std::to_string(part + 1));
    RefreshTransferScreen();
    if (!SendAndAwaitAnswer(*MakePacket(Command::DataPacket, backup.parts[part]), true)) return;
  }
  result.variables.push_back({label, SentFate::Taken});
  result.ending = SendResult::Done;
  SetTransferBusy(false);
}

}  // namespace

void SendVariables() {
  if (!LinkPortReady()) return;
  ResetTransferStatus();
  RefreshTransferScreen();
  std::string name = AskSendName();
  if (name.empty()) return;
  // A send the calculator did not take whole says so: it may have skipped
  // or stopped without the PC seeing any failure.
  if (std::string summary = SendSummary(SendVariableFile(name)); !summary.empty()) ShowTransferNote(summary);
}

SendResult SendVariableFile(const std::string& name) {
  // The file's entries, freed on every way out of here.
  std::optional<VarFile> file = LoadVariableFile(name);
  if (!file) {
    SendResult result;
    result.ending = SendResult::FileRefused;
    return result;
  }
  return SendLoadedFile(*file);
}

SendResult SendLoadedFile(const VarFile& file) {
  LinkSilenceWatch silence(LinkOpener::Pc);
  SendResult result;
  result.inFile = file.backup ? 0 : file.entries.size();
  result.backup = file.backup;
  SetTransferBusy(true);
  if (!AwaitQuietLine(LinkOpener::Pc)) {
    LinkAbort = 0;
    Abort();
    result.ending = SendResult::LinkFailed;
    return result;
  }
  if (file.backup) {
    SendBackup(file.entries[0], result);
  } else {
    SendVariableEntries(file, result);
  }
  return result;
}

std::string SendSummary(const SendResult& result) {
  if (result.ending != SendResult::Done && result.ending != SendResult::Stopped) return {};
  if (result.backup)
    return result.ending == SendResult::Stopped ? "The calculator refused the memory backup." : "";
  std::size_t taken = 0, skipped = 0;
  for (const SentVariable& variable : result.variables) {
    if (variable.fate == SentFate::Taken) ++taken;
    if (variable.fate == SentFate::Skipped) ++skipped;
  }
  const std::string total = std::to_string(result.inFile) + (result.inFile == 1 ? " variable" : " variables");
  if (result.ending == SendResult::Stopped)
    return "The calculator stopped the transfer: " + std::to_string(taken) + " of " + total + " sent.";
  if (skipped == 0) return {};
  return std::to_string(skipped) + " of " + total + (skipped == 1 ? " was" : " were") +
         " skipped by the calculator.";
}
