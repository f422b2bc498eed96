// A readable trace of every packet ti85-link exchanges, one line each:
// direction, machine id, command, length, the first data bytes and the
// checksum with its verdict.
//   TI->PC 85 VAR  len 5    0A 00 00 01 58 cs 0063 good
//   PC->TI 05 ACK  len 0
#pragma once

#include <cstdio>
#include <string>

#include "link/packet.h"

std::string TraceLine(bool sent, const LinkPacket& packet, bool checksumGood);

// Writes every packet's line to the file from now on (not owned).
void StartPacketTrace(std::FILE* file);
