// The pieces of ti85-link that are its own: the names of received files
// and the packet trace.
#include <gtest/gtest.h>

#include "tools/ti85_link/packet_trace.h"
#include "tools/ti85_link/ti85_link.h"

namespace {

VarFileEntry Entry(std::uint8_t type, const std::string& name) {
  VarFileEntry entry;
  entry.header = {0x0A, 0x00, type, std::uint8_t(name.size())};
  for (char c : name) entry.header.push_back(std::uint8_t(c));
  entry.parts = {Bytes(10, 0)};
  return entry;
}

TEST(Ti85LinkNames, AFileIsNamedAfterWhatItHolds) {
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 24;
  when.tm_hour = 9;
  when.tm_min = 5;
  when.tm_sec = 7;
  VarFile backup{true, {Entry(0x1D, "")}};
  const std::pair<VarFile, std::string> cases[] = {
      {{false, {Entry(0x12, "HELLO")}}, "HELLO.85p"},
      {{false, {Entry(0x00, "x/../y")}}, "x____y.85n"},           // no folder can be named
      {{false, {Entry(0x00, std::string("\xC1\x32", 2))}}, "_2.85n"},  // TI-85 characters outside ASCII
      {{false, {Entry(0x00, "")}}, "unnamed.85n"},
      {{false, {Entry(0x20, "Q")}}, "Q.85"},                     // a type without a letter of its own
      {{false, {Entry(0x00, "A"), Entry(0x00, "B")}}, "group-20261224-090507.85g"},
      {backup, "backup-20261224-090507.85b"},
  };
  for (const auto& [file, name] : cases) EXPECT_EQ(ContentFileName(file, when), name);
}

// The notice of a silent calculator goes to stderr once each time it
// appears, not at every redraw; a quiet run prints none.
TEST(Ti85LinkFace, ANoticeIsPrintedOnceEachTimeItAppears) {
  for (bool quiet : {false, true}) {
    std::FILE* err = std::tmpfile();
    ASSERT_NE(err, nullptr);
    BatchBackend face("ti85-link", err);
    face.quiet = quiet;
    UiWindow transfer(9, 23, 7, 38, 7, "Transfer Status", false, false, true);
    UiNoticeText notice(transfer, 2, 4, 34, 2);
    transfer.openWindow();
    const CellGrid grid(80, 25);
    for (const char* now : {"", "No answer.", "No answer.", "", "", "No answer."}) {
      notice.show(now);
      face.present(grid);
    }
    transfer.closeWindow();
    std::rewind(err);
    std::string printed;
    for (int c; (c = std::fgetc(err)) != EOF;) printed += char(c);
    std::fclose(err);
    EXPECT_EQ(printed, quiet ? "" : "ti85-link: No answer.\nti85-link: No answer.\n");
  }
}

TEST(Ti85LinkTrace, EachPacketIsOneReadableLine) {
  LinkPacket header;
  header.machineId = 0x85;
  header.commandId = 0x06;
  header.data = {0x0A, 0x00, 0x00, 0x01, 0x58};
  header.length = 5;
  header.checksum = 0x0063;
  EXPECT_EQ(TraceLine(false, header, true), "TI->PC 85 VAR  len 5    0A 00 00 01 58 cs 0063 good");
  header.checksum = 0x0064;
  EXPECT_EQ(TraceLine(false, header, false), "TI->PC 85 VAR  len 5    0A 00 00 01 58 cs 0064 bad");

  LinkPacket reply;
  reply.machineId = 0x05;
  reply.commandId = 0x56;
  EXPECT_EQ(TraceLine(true, reply, true), "PC->TI 05 ACK  len 0");

  // A long packet shows its first 16 bytes; a sent one the sum it carries.
  LinkPacket data;
  data.machineId = 0x05;
  data.commandId = 0x15;
  data.data.assign(20, 0x01);
  data.length = 20;
  EXPECT_EQ(TraceLine(true, data, true),
            "PC->TI 05 DATA len 20   01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 ... cs 0014 good");
}

}  // namespace
