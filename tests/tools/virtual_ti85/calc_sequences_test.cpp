// The exchanges a TI-85 performs, in both roles, against a small PC end:
// the user's SEND (one variable, a group, a backup), LINK RECV (variables
// with refusals, a backup), and the screen dump.
#include <gtest/gtest.h>

#include <png.h>

#include <unistd.h>

#include <filesystem>

#include "mini_pc.h"
#include "tests/support/corpus.h"
#include "tests/support/test_files.h"
#include "ti85_vars/var_file.h"
#include "tools/virtual_ti85/calc_files.h"

namespace {

using Strings = std::vector<std::string>;

// The PC side of receiving one variable: ACK and CTS after the header, ACK
// after the data. Returns the header and data packets.
std::pair<CalcPacket, CalcPacket> PcTakesVariable(MiniPc& pc, const CalcPacket& header) {
  // The checks here are EXPECT_ ones because gtest's ASSERT_ macros contain a plain return and so
  // don't compile in a function that returns a value. After a failed step the function runs on,
  // and the caller gets its pair in any case.
  EXPECT_TRUE(pc.reply(0x56));
  EXPECT_TRUE(pc.reply(0x09));
  // This ACK answers the CTS and has to be read before the data. Left unread, it would be returned
  // by the next receivePacket and be taken for the variable's data.
  std::optional<CalcPacket> ack = pc.receivePacket();
  EXPECT_TRUE(ack && ack->commandId == 0x56 && ack->length == 0) << "the ACK of the PC's CTS has length 0";
  std::optional<CalcPacket> data = pc.receivePacket();
  EXPECT_TRUE(data.has_value());
  EXPECT_TRUE(pc.reply(0x56));
  // When no data packet came, the failure is already recorded above; value_or hands back an empty
  // packet, so that an empty optional is not dereferenced.
  return {header, data.value_or(CalcPacket{})};
}

// The whole exchange for one variable, seen from the PC: header, ACK and CTS, the calculator's
// ACK, data, ACK, EOT, ACK. In the expected header the first two bytes are the data size, low byte
// first (0A 00 is 10), then come the type, the name length and the name.
TEST(CalcSends, OneVariableIsHeaderDataAndOneEot) {
  CalcRig rig;
  rig.calc->pressSend(JobOf({SampleNamed("X")}));
  std::optional<CalcPacket> header = rig.pc.receivePacket();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->machineId, 0x85);
  EXPECT_EQ(header->commandId, 0x06);
  EXPECT_EQ(header->data, (CalcBytes{0x0A, 0x00, 0x00, 0x01, 'X'})) << "unpadded: 4 + name length";
  auto [h, data] = PcTakesVariable(rig.pc, *header);
  EXPECT_EQ(data.data, TiReal(false, 0, "31415926535898"));
  EXPECT_TRUE(data.checksumGood);
  std::optional<CalcPacket> eot = rig.pc.receivePacket();
  ASSERT_TRUE(eot);
  EXPECT_EQ(eot->commandId, 0x92);
  EXPECT_TRUE(rig.pc.reply(0x56));
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "real 'X'"));
  // With the last ACK exchanged, the calculator must have let go of both lines, or the next
  // exchange could not start.
  EXPECT_EQ(rig.pc.lines(), CalcLine::Idle);
}

// A group goes as VAR/DATA pairs closed by one EOT; a SKIP from the PC
// drops one variable and the rest still go; EXIT ends it all.
TEST(CalcSends, GroupWithSkipAndExit) {
  // refuseSecondWith is the reason byte the PC puts into its 0x36 packet for the second variable;
  // 0 means that it takes the variable.
  struct Case {
    const char* name;
    std::uint8_t refuseSecondWith;
    Strings expectedSent;
    bool expectEot;
  };
  const Case cases[] = {
      {"all taken", 0, {"X", "Z", "S"}, true},
      {"second skipped", 2, {"X", "S"}, true},
      {"exit on the second", 1, {"X"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalcRig rig;
    // The exit case ends by waiting for a packet that must not come, and this limit on the PC's
    // line reads bounds that wait.
    rig.pc.readLimit = 2000;
    rig.calc->pressSend(JobOf({SampleNamed("X"), SampleNamed("Z"), SampleNamed("S")}));
    Strings taken;
    bool sawEot = false;
    // Three rounds cover the three variables offered. With all taken, or with the second skipped,
    // each round uses up one header, so the EOT is still to be read when the loop ends. An EOT
    // inside the loop means the calculator stopped early, which then shows as names absent from
    // taken.
    for (int n = 0; n < 3; ++n) {
      std::optional<CalcPacket> p = rig.pc.receivePacket();
      if (!p) break;
      if (p->commandId == 0x92) {
        sawEot = true;
        EXPECT_TRUE(rig.pc.reply(0x56));
        break;
      }
      ASSERT_EQ(p->commandId, 0x06);
      // Filling in the header is enough here, as name() takes the name from it.
      CalcVariable v;
      v.header = p->data;
      // A refusal still starts with the ACK of the header. The 0x36 packet then stands in the
      // place of the CTS, and the calculator acknowledges it. After a skip the next header
      // follows, so the loop goes on; after an exit nothing does, so it stops.
      if (n == 1 && c.refuseSecondWith) {
        EXPECT_TRUE(rig.pc.reply(0x56));
        EXPECT_TRUE(rig.pc.sendData(0x36, {c.refuseSecondWith}));
        std::optional<CalcPacket> ack = rig.pc.receivePacket();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->commandId, 0x56);
        if (c.refuseSecondWith == 1) break;
        continue;
      }
      PcTakesVariable(rig.pc, *p);
      taken.push_back(v.name());
    }
    // The usual place where the EOT is read: the loop has taken its three headers and one packet
    // is left.
    if (!sawEot && c.expectEot) {
      std::optional<CalcPacket> p = rig.pc.receivePacket();
      ASSERT_TRUE(p);
      sawEot = p->commandId == 0x92;
      EXPECT_TRUE(rig.pc.reply(0x56));
    }
    EXPECT_EQ(taken, c.expectedSent);
    EXPECT_EQ(sawEot, c.expectEot);
    if (!c.expectEot) {
      EXPECT_FALSE(rig.pc.receivePacket()) << "nothing follows an EXIT";
    }
  }
}

// The 9 header bytes hold three sizes and an address, each low byte first: bytes 0-1 are the size
// of the first part, byte 2 is the type 0x1D, bytes 3-4 and 5-6 are the sizes of the second and
// third parts, and bytes 7-8 are the address. One ACK and CTS opens the way for all three parts.
TEST(CalcSends, BackupIsHeaderThreePartsAndNoEot) {
  CalcRig rig;
  rig.pc.readLimit = 2000;
  CalcBackup backup = *MemoryBackup(SampleVariables());
  rig.calc->pressSend(JobOf(backup));
  std::optional<CalcPacket> header = rig.pc.receivePacket();
  ASSERT_TRUE(header);
  ASSERT_EQ(header->data.size(), 9u);
  EXPECT_EQ(header->data[2], 0x1D);
  EXPECT_EQ(header->data, backup.header);
  EXPECT_TRUE(rig.pc.reply(0x56));
  EXPECT_TRUE(rig.pc.reply(0x09));
  std::optional<CalcPacket> ack = rig.pc.receivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->commandId, 0x56);
  for (int part = 0; part < 3; ++part) {
    std::optional<CalcPacket> data = rig.pc.receivePacket();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, backup.parts[std::size_t(part)]);
    // The type in byte 2 splits the sizes, hence the uneven indexes 0, 3 and 5. The shift binds
    // tighter than the |, so B1 08 gives 0xB1 | 0x0800 = 0x08B1.
    EXPECT_EQ(data->data.size(), std::size_t(header->data[part == 0 ? 0 : part == 1 ? 3 : 5] |
                                             header->data[part == 0 ? 1 : part == 1 ? 4 : 6] << 8));
    EXPECT_TRUE(rig.pc.reply(0x56));
  }
  EXPECT_FALSE(rig.pc.receivePacket()) << "no EOT after a backup";
  // The PC's extra ACK after a backup reaches an idle calculator, which ignores it.
  EXPECT_TRUE(rig.pc.reply(0x56));
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "memory backup"));
}

// The trace of a real TI-85 in LINK RECV: junk lengths echo the packet just
// received, except the ACK of EOT.
TEST(CalcReceives, VariablesWithARefusalAsARealTi85Answers) {
  // The process number keeps test processes that run side by side out of each other's folder.
  // Clearing the folder first matters because a failed ASSERT_ leaves the test before the clean-up
  // at its end.
  const std::filesystem::path store = std::filesystem::path(::testing::TempDir()) / ("calc_store_recv-" + std::to_string(getpid()));
  std::filesystem::remove_all(store);
  std::filesystem::create_directories(store);
  CalcSettings settings = TestSettings();
  settings.storeDir = store.string();
  CalcRig rig(settings);
  const CalcBytes one = TiReal(false, 0, "1");

  ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 'A'}));
  // Initializers in one declaration run from left to right, so the first packet to arrive lands in
  // ack and the second in cts.
  std::optional<CalcPacket> ack = rig.pc.receivePacket(), cts = rig.pc.receivePacket();
  ASSERT_TRUE(ack && cts);
  EXPECT_EQ(ack->length, 5);
  EXPECT_EQ(cts->commandId, 0x09);
  // Nothing arrived from the PC between the ACK and the CTS, so both echo the 5 bytes of the
  // header. Neither packet carries data; the length is not a count to read by.
  EXPECT_EQ(cts->length, 5);
  ASSERT_TRUE(rig.pc.reply(0x56));
  ASSERT_TRUE(rig.pc.sendData(0x15, one));
  ack = rig.pc.receivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->length, 10);

  // Set after A has been stored, so the refusal falls on B, the next header offered.
  rig.calc->refuseNext(RefuseCode::Skip);
  ASSERT_TRUE(rig.pc.sendData(0x06, {0x0A, 0x00, 0x00, 0x01, 'B'}));
  ack = rig.pc.receivePacket();
  std::optional<CalcPacket> skip = rig.pc.receivePacket();
  ASSERT_TRUE(ack && skip);
  EXPECT_EQ(skip->commandId, 0x36);
  EXPECT_EQ(skip->data, CalcBytes{0x02});
  // The checksum is the sum of the data bytes, here the single reason byte 2.
  EXPECT_EQ(skip->checksum, 0x0002);
  ASSERT_TRUE(rig.pc.reply(0x56));
  ASSERT_TRUE(rig.pc.reply(0x92));
  ack = rig.pc.receivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->commandId, 0x56);
  EXPECT_EQ(ack->length, 0) << "the ACK of EOT has length 0";

  // Read after the ACK of the EOT, when the calculator has dealt with both offers.
  std::vector<CalcVariable> memory = rig.calc->memory();
  auto has = [&](const std::string& n) {
    for (const CalcVariable& v : memory)
      if (v.name() == n) return true;
    return false;
  };
  EXPECT_TRUE(has("A"));
  EXPECT_FALSE(has("B"));
  // The stored file is a TI-85 file holding what came over the link.
  std::optional<Bytes> file = ReadWholeFile((store / "A.85n").string());
  ASSERT_TRUE(file);
  VarFileCheck check = ReadVarFile(*file);
  ASSERT_TRUE(check.ok());
  ASSERT_EQ(check.file.entries.size(), 1u);
  EXPECT_EQ(check.file.entries[0].header, (Bytes{0x0A, 0x00, 0x00, 0x01, 'A'}));
  EXPECT_EQ(check.file.entries[0].parts[0], one);
  // B's data was not sent at all: the refusal came in place of the CTS, so there must be no file
  // for it.
  EXPECT_FALSE(std::filesystem::exists(store / "B.85n"));
  std::filesystem::remove_all(store);
}

// The nameless settings differ by type alone: two of different types are
// both kept, one of the same type replaces the other, in memory and in the
// store folder.
TEST(CalcReceives, NamelessSettingsOfDifferentTypesAreKept) {
  const std::filesystem::path store =
      std::filesystem::path(::testing::TempDir()) / ("calc_store_settings-" + std::to_string(getpid()));
  std::filesystem::remove_all(store);
  std::filesystem::create_directories(store);
  CalcSettings settings = TestSettings();
  settings.storeDir = store.string();
  CalcRig rig(settings);
  // Starts from an empty memory, so that the list compared below holds nothing but what this test
  // sends.
  rig.calc->setMemory({});
  // The third entry has the type of the first but other data. It has to replace {1, 1} in its
  // place, which is why type 0x17 still comes before 0x18 in the expected list.
  const std::pair<std::uint8_t, CalcBytes> sent[] = {{0x17, {1, 1}}, {0x18, {2, 2}}, {0x17, {3, 3}}};
  for (const auto& [type, data] : sent) {
    // The fourth byte is the name length, 0; one zero byte follows it that belongs to no name.
    ASSERT_TRUE(rig.pc.sendData(0x06, {std::uint8_t(data.size()), 0x00, type, 0x00, 0x00}));
    std::optional<CalcPacket> ack = rig.pc.receivePacket(), cts = rig.pc.receivePacket();
    ASSERT_TRUE(ack && cts);
    ASSERT_EQ(cts->commandId, 0x09);
    ASSERT_TRUE(rig.pc.reply(0x56));
    ASSERT_TRUE(rig.pc.sendData(0x15, data));
    ASSERT_TRUE(rig.pc.receivePacket());
  }
  ASSERT_TRUE(rig.pc.reply(0x92));
  ASSERT_TRUE(rig.pc.receivePacket());
  std::vector<std::pair<std::uint8_t, CalcBytes>> held;
  for (const CalcVariable& v : rig.calc->memory()) held.emplace_back(v.type(), v.data);
  EXPECT_EQ(held, (std::vector<std::pair<std::uint8_t, CalcBytes>>{{0x17, {3, 3}}, {0x18, {2, 2}}}));
  std::vector<std::pair<std::string, CalcBytes>> files;
  for (const auto& entry : std::filesystem::directory_iterator(store)) {
    // An unreadable file goes into the check as empty bytes, so no empty optional is dereferenced.
    VarFileCheck check = ReadVarFile(ReadWholeFile(entry.path().string()).value_or(Bytes{}));
    ASSERT_TRUE(check.ok()) << entry.path();
    files.emplace_back(entry.path().filename().string(), check.file.entries.at(0).parts.at(0));
  }
  // A directory iterator gives its entries in no fixed order, so the list is sorted before it is
  // compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::pair<std::string, CalcBytes>>{{"func-window.85r", {3, 3}},
                                                                    {"polar-window.85r", {2, 2}}}));
  std::filesystem::remove_all(store);
}

// One file name for each name and type, as the calculator tells its
// variables apart.
TEST(CalcStore, AFileIsNamedByTheVariablesNameAndType) {
  // Each row is type, name as the calculator codes it, and file name. Character codes become UTF-8
  // letters, and a code without a character becomes % and its hex value. The slashes and dots of
  // "x/../y" are written the same way (2F and 2E), which keeps the name a single path component
  // inside the store folder. Where the letter of the extension doesn't tell the type, the type is
  // added in hex, as in -05 or -14.
  const std::tuple<std::uint8_t, std::string, std::string> cases[] = {
      {0x00, "A", "A.85n"},
      {0x00, "A\xC1", "A\u03B8.85n"},
      {0x00, "A\xBB", "A\u03B1.85n"},
      {0x04, "L1", "L1.85l"},
      {0x05, "L1", "L1-05.85l"},  // a complex list: the letter is the real list's too
      {0x00, "x/../y", "x%2F%2E%2E%2Fy.85n"},
      {0x00, "A\xE5", "A%E5.85n"},  // a code with no character
      {0x17, "", "func-window.85r"},
      {0x1B, "", "zoom-window.85r"},
      {0x14, "", "no-name-14.85u"},
      {0x20, "Q", "Q-20.85u"},
  };
  for (const auto& [type, name, file] : cases) EXPECT_EQ(StoreFileName(MakeVariable(type, name, {1})), file) << file;
}

// What the calculator decides about a variable the PC offers.
TEST(CalcReceives, RefusalsByRule) {
  // setUp runs on a fresh calculator before the header is sent. The reasons expected are 1 for
  // exit, 2 for skip and 3 for out of memory, which leaves 0 free to mean accepted.
  struct Case {
    const char* name;
    std::function<void(Calculator&)> setUp;
    CalcBytes header;
    std::uint8_t expectedCode;  // 0: accepted
  };
  const CalcBytes real = {0x0A, 0x00, 0x00, 0x01, 'Q'};
  // The size comes first in each header, low byte first: 00 02 is 512 bytes, more than the 500 of
  // the second case, and D0 07 is 2000. The last three headers are malformed and are answered with
  // a skip: a 9-character name, a 13-byte header, and a name length of 5 with one character
  // present.
  const Case cases[] = {
      {"fits", [](Calculator&) {}, real, 0},
      {"out of memory", [](Calculator& c) { c.setMemoryBytes(500); }, {0x00, 0x02, 0x0C, 0x01, 'Q'}, 3},
      // An empty memory: the size the header announces decides.
      {"bigger than the free memory",
       [](Calculator& c) {
         c.setMemory({});
         c.setMemoryBytes(1000);
       },
       {0xD0, 0x07, 0x0C, 0x01, 'Q'}, 3},
      {"just fits the free memory",
       [](Calculator& c) {
         // A variable costs its data plus a table entry of 4 bytes and its name: 2000 + 4 + 1 =
         // 2005, which fits to the byte.
         c.setMemory({});
         c.setMemoryBytes(2005);
       },
       {0xD0, 0x07, 0x0C, 0x01, 'Q'}, 0},
      {"name taken, overwrite", [](Calculator&) {}, {0x0A, 0x00, 0x00, 0x01, 'X'}, 0},
      {"name taken, skip", [](Calculator& c) { c.setConflictRule(ConflictRule::Skip); }, {0x0A, 0x00, 0x00, 0x01, 'X'}, 2},
      {"name taken, exit", [](Calculator& c) { c.setConflictRule(ConflictRule::Exit); }, {0x0A, 0x00, 0x00, 0x01, 'X'}, 1},
      {"refused on request", [](Calculator& c) { c.refuseNext(RefuseCode::Exit); }, real, 1},
      {"name of 9 characters", [](Calculator&) {}, {0x0A, 0x00, 0x00, 0x09, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I'}, 2},
      {"header of 13 bytes", [](Calculator&) {}, {0x0A, 0x00, 0x00, 0x01, 'Q', 0, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"name longer than the header", [](Calculator&) {}, {0x0A, 0x00, 0x00, 0x05, 'Q'}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case: the rules and memory limits set on a calculator would carry over,
    // and each case stops in the middle of the exchange, right after the decision.
    CalcRig rig;
    c.setUp(*rig.calc);
    ASSERT_TRUE(rig.pc.sendData(0x06, c.header));
    // The ACK says that the header arrived intact, not that the variable is wanted; the decision
    // is a packet of its own. The malformed headers get their ACK too.
    std::optional<CalcPacket> ack = rig.pc.receivePacket(), decision = rig.pc.receivePacket();
    ASSERT_TRUE(ack && decision);
    EXPECT_EQ(ack->commandId, 0x56);
    if (c.expectedCode == 0) {
      EXPECT_EQ(decision->commandId, 0x09);
    } else {
      EXPECT_EQ(decision->commandId, 0x36);
      EXPECT_EQ(decision->data, CalcBytes{c.expectedCode});
      EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Refused, ""));
    }
  }
}

TEST(CalcReceives, BackupWithOrWithoutEot) {
  for (bool pcSendsEot : {false, true}) {
    SCOPED_TRACE(pcSendsEot ? "with EOT" : "without EOT");
    CalcRig rig;
    rig.pc.readLimit = 2000;
    rig.calc->setMemory({});
    // Different sizes and fill bytes for the three parts, so that a swapped or cut part shows in
    // the comparison below.
    CalcBackup backup = MakeBackup(CalcBytes(40, 0x11), CalcBytes(30, 0x22), CalcBytes(6, 0x33), 0x8BF7);
    ASSERT_TRUE(rig.pc.sendData(0x06, backup.header));
    std::optional<CalcPacket> ack = rig.pc.receivePacket(), cts = rig.pc.receivePacket();
    ASSERT_TRUE(ack && cts);
    EXPECT_EQ(ack->length, 9);
    EXPECT_EQ(cts->commandId, 0x09);
    EXPECT_EQ(cts->length, 9);
    ASSERT_TRUE(rig.pc.reply(0x56));
    for (const CalcBytes& part : backup.parts) {
      ASSERT_TRUE(rig.pc.sendData(0x15, part));
      ack = rig.pc.receivePacket();
      ASSERT_TRUE(ack);
      // The ACK of a part echoes its size: 40, 30, then 6.
      EXPECT_EQ(ack->length, part.size());
    }
    if (pcSendsEot) {
      ASSERT_TRUE(rig.pc.reply(0x92));
      // This wait runs into the read limit set above. The backup must already count as complete
      // with its third part, since the other round sends no EOT at all.
      EXPECT_FALSE(rig.pc.receivePacket()) << "the EOT after a backup is not acknowledged";
    }
    std::optional<CalcBackup> held = rig.calc->backup();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->header, backup.header);
    EXPECT_EQ(held->parts, backup.parts);
    // The backup job of the cycle now sends the received backup.
    rig.calc->setSendCycle({SampleCycle({}).back()});
    rig.calc->pressSend();
    std::optional<CalcPacket> offered = rig.pc.receivePacket();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->data, backup.header);
    ASSERT_TRUE(rig.pc.reply(0x56));
    // Refusing with exit ends the job after its header, without moving the three parts again.
    ASSERT_TRUE(rig.pc.sendData(0x36, {RefuseCode::Exit}));
    ASSERT_TRUE(rig.pc.receivePacket());
    // Idle again: a screen request is answered.
    ASSERT_TRUE(rig.pc.reply(0x6D));
    ack = rig.pc.receivePacket();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->commandId, 0x56);
    ASSERT_TRUE(rig.pc.receivePacket());  // the screen
    ASSERT_TRUE(rig.pc.reply(0x56));
    // Once the memory changes, the backup is made from the variables again.
    std::vector<CalcVariable> memory = {MakeVariable(0x00, "A", TiReal(false, 0, "2"))};
    rig.calc->setMemory(memory);
    // The request serves as a barrier: its ACK shows that the new memory is in force, so backup()
    // may be read after it. The screen that follows is left unread, as the round ends here.
    ASSERT_TRUE(rig.pc.reply(0x6D));  // answered once the calculator's thread has taken the change
    ASSERT_TRUE(rig.pc.receivePacket());
    held = rig.calc->backup();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->parts, MemoryBackup(memory)->parts);
  }
}

// The backup is the memory as a TI-85 lays it out: the last answer first,
// then each variable's data, and the table backwards from the end.
TEST(CalcBackupLayout, EachVariableWhereTheTableSays) {
  // Walks the table of the backup and looks up each variable's data through the address stored
  // there, as a reader of the backup would.
  const std::vector<CalcVariable> vars = SampleVariables();
  std::optional<CalcBackup> backup = MemoryBackup(vars);
  ASSERT_TRUE(backup);
  const std::uint16_t address = std::uint16_t(backup->header[7] | backup->header[8] << 8);
  EXPECT_EQ(address, 0x8BF7);
  EXPECT_EQ(backup->parts[0].size(), 0x08B1u);
  // The table grows downwards from the end of memory. Reversed, its entries read forwards: type,
  // address low byte, address high byte, name length, name.
  CalcBytes table(backup->parts[2].rbegin(), backup->parts[2].rend());
  std::vector<std::string> names;
  // An entry takes 4 bytes plus its name, 7 for Ans. The condition makes sure that the name length
  // at offset 3 lies inside the table before it is read.
  for (std::size_t at = 0; at + 4 <= table.size(); at += 4 + table[at + 3]) {
    std::string name(table.begin() + std::ptrdiff_t(at + 4), table.begin() + std::ptrdiff_t(at + 4 + table[at + 3]));
    names.push_back(name);
    // The table holds calculator addresses; taking off the start address gives the index into the
    // second part. With a start of 8BF7h, the address 8C01h is index 10.
    std::size_t offset = std::size_t(table[at + 1] | table[at + 2] << 8) - address;
    for (const CalcVariable& v : vars) {
      if (v.name() != name) continue;
      EXPECT_EQ(table[at], v.type()) << name;
      EXPECT_EQ(CalcBytes(backup->parts[1].begin() + std::ptrdiff_t(offset),
                          backup->parts[1].begin() + std::ptrdiff_t(offset + v.data.size())),
                v.data)
          << name;
    }
  }
  // Ans has an entry in the table though it is not in vars, so its place is checked here and not
  // its data.
  std::vector<std::string> expected = {"Ans"};
  for (const CalcVariable& v : vars) expected.push_back(v.name());
  EXPECT_EQ(names, expected);
  // 70,000 bytes of data can't be reached with 16-bit addresses, so there is no backup to make.
  std::vector<CalcVariable> tooMuch(7, MakeVariable(0x0C, "S", CalcBytes(10'000, 0)));
  EXPECT_FALSE(MemoryBackup(tooMuch));
}

// The most memory a calculator can be given fills it from 8BF7h to the end
// of its table at FA6Fh; one byte of data more and no backup can be made
// once the data passes FFFFh.
TEST(CalcBackupLayout, TheLargestMemoryEndsWhereTheTableDoes) {
  // Ans takes 17 bytes besides: 10 of data and 7 for its table entry. So 28263 + 17 = 28280, which
  // is FA6Fh - 8BF7h.
  const std::size_t data = MaxMemoryBytes - 4 - 1;  // one variable named S: its data and table entry
  std::optional<CalcBackup> full = MemoryBackup({MakeVariable(0x0C, "S", CalcBytes(data, 0))});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->parts[1].size() + full->parts[2].size(), std::size_t(TableEnd - UserDataAddress));
  EXPECT_EQ(MemoryBytesProblem(MaxMemoryBytes), "");
  EXPECT_EQ(MemoryBytesProblem(MaxMemoryBytes + 1),
            "at most 28263 bytes: a TI-85's variables and their table fit between 8BF7h and FA6Fh, with the last "
            "answer Ans");
  // MemoryBackup has a wider limit than the memory setting: the data must end by FFFFh. From 8BF7h
  // that leaves 29705 bytes, 10 of them for Ans, so 29695 still work and 29696 don't.
  EXPECT_TRUE(MemoryBackup({MakeVariable(0x0C, "S", CalcBytes(0x10000 - UserDataAddress - 10, 0))}));
  EXPECT_FALSE(MemoryBackup({MakeVariable(0x0C, "S", CalcBytes(0x10000 - UserDataAddress - 9, 0))}));
}

TEST(CalcScreen, DumpIsAckThenTheBitmap) {
  CalcRig rig;
  // Each byte holds 8 pixels with the leftmost in the top bit, 16 bytes to a row, 1024 in all.
  // Marking the two opposite corners makes a reversed byte or bit order show.
  ScreenBitmap custom{};
  custom[0] = 0x80;   // top left pixel
  custom[1023] = 0x01;  // bottom right
  for (const ScreenBitmap& screen : {HomeScreen(), custom}) {
    rig.calc->setScreen(screen);
    ASSERT_TRUE(rig.pc.reply(0x6D));
    std::optional<CalcPacket> ack = rig.pc.receivePacket(), data = rig.pc.receivePacket();
    ASSERT_TRUE(ack && data);
    EXPECT_EQ(ack->machineId, 0x85);
    EXPECT_EQ(ack->commandId, 0x56);
    EXPECT_EQ(ack->length, 0);
    EXPECT_EQ(data->commandId, 0x15);
    EXPECT_EQ(data->data, CalcBytes(screen.begin(), screen.end()));
    EXPECT_TRUE(data->checksumGood);
    ASSERT_TRUE(rig.pc.reply(0x56));
  }
}

TEST(CalcScreen, HomeScreenShowsTextAndCursor) {
  ScreenBitmap s = HomeScreen();
  // Counts the dark pixels in a rectangle. The tests for text ask for a minimum, so they don't
  // depend on the exact shape of the letters.
  auto inked = [&](int x0, int y0, int w, int h) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += PixelAt(s, x, y);
    return n;
  };
  EXPECT_GT(inked(0, 0, 18, 7), 10) << "\"2+2\" on the first line";
  // Characters sit in cells 6 pixels wide and 8 high, so x = 120 is the 21st column and y = 8 the
  // second line.
  EXPECT_GT(inked(120, 8, 5, 7), 5) << "the answer 4, right-aligned";
  // 5 x 7 = 35, so every pixel of the block must be dark.
  EXPECT_EQ(inked(0, 48, 5, 7), 35) << "the block cursor";
  EXPECT_EQ(inked(0, 56, 128, 8), 0) << "the last line is empty";
}

}  // namespace

namespace {

// Files given to --send go out as they are: a real group file's headers and
// data byte for byte, in file order.
TEST(CalcSends, ARealGroupFileGoesOutAsStored) {
  SKIP_WITHOUT_CORPUS();
  std::string why;
  std::optional<SendJob> job = JobFromFile(CorpusFile("ti85/tilibs_GROUP.85G"), &why);
  ASSERT_TRUE(job) << why;
  ASSERT_EQ(job->variables.size(), 2u);
  std::optional<SendJob> backup = JobFromFile(CorpusFile("ti85/tilibs_backup.86b"), &why);
  ASSERT_TRUE(backup) << why;
  EXPECT_TRUE(backup->backup.has_value());
  EXPECT_FALSE(JobFromFile(CorpusFile("other/vroom_slvl_BLANK.85S"), &why));
  // /dev/zero has no end, so it has to be turned down by its kind and not after reading it.
  EXPECT_FALSE(JobFromFile("/dev/zero", &why));
  EXPECT_EQ(why, "cannot read /dev/zero: it is not a regular file");

  CalcRig rig;
  rig.calc->pressSend(*job);
  for (const CalcVariable& v : job->variables) {
    std::optional<CalcPacket> header = rig.pc.receivePacket();
    ASSERT_TRUE(header);
    EXPECT_EQ(header->data, v.header);
    auto [h, data] = PcTakesVariable(rig.pc, *header);
    EXPECT_EQ(data.data, v.data);
  }
  std::optional<CalcPacket> eot = rig.pc.receivePacket();
  ASSERT_TRUE(eot);
  EXPECT_EQ(eot->commandId, 0x92);
}

TEST(CalcScreen, PicturesFromFiles) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("calc_pictures-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Returns the full path, so the table of cases below can create each file in the row that names
  // it. Writing by size keeps the zero bytes of the bitmaps.
  auto write = [&](const char* name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir / name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return (dir / name).string();
  };
  // P4: the top left pixel; P1: the bottom right one.
  std::string p4 = "P4\n# made by hand\n128 64\n" + std::string(1024, '\0');
  // The bitmap is the last 1024 bytes of the file, so this is its first byte whatever the length
  // of the header and its comment.
  p4[p4.size() - 1024] = char(0x80);
  std::string p1 = "P1\n128 64\n";
  for (int i = 0; i < 128 * 64; ++i) p1 += (i == 128 * 64 - 1) ? "1 " : "0 ";
  // PNG: gray, one dark pixel at (5, 7).
  std::vector<std::uint8_t> gray(128 * 64, 255);
  // Row 7, column 5: 7 * 128 + 5 = 901. In gray 0 is black and 255 white, the reverse of PBM,
  // where a 1 is dark.
  gray[7 * 128 + 5] = 0;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 128;
  image.height = 64;
  image.format = PNG_FORMAT_GRAY;
  const std::string png = (dir / "c.png").string();
  // A row stride of 0 lets libpng work it out from the width; the last argument is null because a
  // gray image has no colormap.
  ASSERT_TRUE(png_image_write_to_file(&image, png.c_str(), 0, gray.data(), 0, nullptr));
  struct Case {
    std::string path;
    int x, y;  // the one dark pixel; -1: the file is refused
  };
  // The 100-pixel picture has its full 13 bytes a row (100 / 8 rounded up), so its size is what
  // gets it refused. The short one has the right size but 100 of its 1024 bytes.
  const Case cases[] = {
      {write("a.pbm", p4), 0, 0},
      {write("b.pbm", p1), 127, 63},
      {png, 5, 7},
      {write("small.pbm", "P4\n100 64\n" + std::string(13 * 64, '\0')), -1, -1},
      {write("short.pbm", "P4\n128 64\n" + std::string(100, '\0')), -1, -1},
      {write("text.pbm", "hello"), -1, -1},
      {"/dev/zero", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    std::optional<ScreenBitmap> s = LoadScreenPicture(c.path, &why);
    if (c.x < 0) {
      EXPECT_FALSE(s);
      EXPECT_FALSE(why.empty());
      continue;
    }
    ASSERT_TRUE(s) << why;
    int dark = 0;
    // One dark pixel in all, and that one at the expected place, together settle the whole
    // picture.
    for (std::uint8_t b : *s) dark += __builtin_popcount(b);
    EXPECT_EQ(dark, 1);
    EXPECT_TRUE(PixelAt(*s, c.x, c.y));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
