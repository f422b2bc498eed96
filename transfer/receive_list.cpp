/*
 * Turns a finished receive list into the bytes of a variable file, and chooses the default mask
 * for saving it. The encoder copies packet data from the nodes into a VarFile and leaves the final
 * form to EncodeVarFile, so the list itself is unchanged.
 */
#include "transfer/receive_list.h"

#include "ti85_vars/var_types.h"

std::optional<Bytes> EncodeReceiveList(const ReceiveNode& first, std::string* why) {
  auto refuse = [why](std::string reason) -> std::optional<Bytes> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  if (!first.header || first.header->data.size() < 3) return refuse("The transfer holds no variable header.");

  VarFile file;
  if (first.header->data[2] == BackupTypeCode) {
    file.backup = true;
    VarFileEntry entry{first.header->data, {}};
    const ReceiveNode* node = &first;
    for (int part = 0; part < 3; ++part, node = node->next.get()) {
      if (!node || !node->data) return refuse("The memory backup is missing a part.");
      entry.parts.push_back(node->data->data);
    }
    file.entries.push_back(std::move(entry));
    return EncodeVarFile(file, why);
  }

  for (const ReceiveNode* node = &first; node && node->data; node = node->next.get()) {
    if (!node->header) return refuse("A variable of the transfer has no header.");
    std::optional<std::uint8_t> type = HeaderTypeCode(node->header->data);
    // A header without a readable type gives an empty optional, which never equals the backup
    // code, so it passes on to EncodeVarFile.
    if (type == BackupTypeCode) return refuse("A memory backup can't be saved in one file with other variables.");
    file.entries.push_back(VarFileEntry{node->header->data, {node->data->data}});
  }
  return EncodeVarFile(file, why);
}

std::string ReceiveListSaveMask(const ReceiveNode& first) {
  std::uint8_t type = 0;
  if (first.header) type = HeaderTypeCode(first.header->data).value_or(0);
  int headers = 0;
  // The closing node has no data and isn't counted: two variables and the ending packet give 2.
  for (const ReceiveNode* node = &first; node && node->data; node = node->next.get()) ++headers;
  return DefaultSaveMask(type, headers);
}
