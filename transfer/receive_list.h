// The receive list: every packet of one transfer from the calculator, kept
// until the transfer is saved or dropped. One node per variable {its header,
// its data packet}; a backup takes three nodes {backup header, part 1},
// {empty header, part 2}, {empty header, part 3}. The last node holds no
// variable: its header is the packet that ended the transfer and it has no
// data.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "link/packet.h"
#include "ti85_vars/var_file.h"

struct ReceiveNode {
  std::unique_ptr<LinkPacket> header;
  std::unique_ptr<LinkPacket> data;
  std::unique_ptr<ReceiveNode> next;

  ReceiveNode() = default;
  ReceiveNode(const ReceiveNode&) = delete;
  ReceiveNode& operator=(const ReceiveNode&) = delete;
  // Unlinks the rest of the list one node at a time, so that a long list is
  // not freed by a deep recursion.
  ~ReceiveNode() {
    std::unique_ptr<ReceiveNode> rest = std::move(next);
    while (rest) rest = std::move(rest->next);
  }
};

// The file a receive transfer saves: a backup when the first header's type
// code is 0x1D, else one entry per node that holds a data packet. The same
// refusals as EncodeVarFile.
std::optional<Bytes> EncodeReceiveList(const ReceiveNode& first, std::string* why);

// The type code of the first header and the number of variable headers of a
// receive list, for choosing the default save mask.
std::string ReceiveListSaveMask(const ReceiveNode& first);
