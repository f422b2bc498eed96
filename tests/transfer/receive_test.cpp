// The receive command against the virtual TI-85, as the user runs it (Alt+R):
// what the calculator sends, what the user answers, what the file holds.
// Every saved file is read back by our reader and by Debian's libtifiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

// Its headers use C's `restrict`, which C++ spells `__restrict`.
#define restrict __restrict
#include <tilp2/tifiles.h>
#undef restrict

#include "link/silence.h"
#include "platform/file_io.h"
#include "tests/support/byte_far_end.h"
#include "tests/support/command_rig.h"
#include "tests/support/pausing_far_end.h"
#include "ti85_vars/var_file.h"
#include "ti85_vars/var_types.h"
#include "tools/ti85_files/ti85_files.h"
#include "tools/virtual_ti85/samples.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const KeyCode Receive = Key::Alt('r');

// The file the calculator's transfer should give: its own header and data
// bytes, unchanged.
VarFile FileOf(const std::vector<CalcVariable>& vars) {
  VarFile file;
  for (const CalcVariable& v : vars) file.entries.push_back({v.header, {v.data}});
  return file;
}
VarFile FileOf(const CalcBackup& backup) {
  return {true, {{backup.header, {backup.parts.begin(), backup.parts.end()}}}};
}

// The peer library reads the file as holding the same variables or backup.
void ExpectPeerReads(const std::string& path, const VarFile& expected) {
  if (expected.backup) {
    BackupContent* content = tifiles_content_create_backup(CALC_TI85);
    ASSERT_EQ(tifiles_file_read_backup(path.c_str(), content), 0) << path;
    EXPECT_EQ(content->checksum, content->stored_checksum);
    const std::vector<Bytes>& parts = expected.entries[0].parts;
    EXPECT_EQ(Bytes(content->data_part1, content->data_part1 + content->data_length1), parts[0]);
    EXPECT_EQ(Bytes(content->data_part2, content->data_part2 + content->data_length2), parts[1]);
    EXPECT_EQ(Bytes(content->data_part3, content->data_part3 + content->data_length3), parts[2]);
    tifiles_content_delete_backup(content);
    return;
  }
  FileContent* content = tifiles_content_create_regular(CALC_TI85);
  ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0) << path;
  EXPECT_EQ(content->checksum, content->stored_checksum);
  ASSERT_EQ(content->num_entries, expected.entries.size());
  for (std::size_t i = 0; i < expected.entries.size(); ++i) {
    const VarFileEntry& want = expected.entries[i];
    const VarEntry* got = content->entries[i];
    EXPECT_EQ(got->type, *HeaderTypeCode(want.header));
    EXPECT_EQ(std::string(got->name), *HeaderName(want.header));
    EXPECT_EQ(Bytes(got->data, got->data + got->size), want.parts[0]);
  }
  tifiles_content_delete_regular(content);
}

// The saved file holds exactly the expected entries, for us and for the peer.
void ExpectSaved(const CommandRig& rig, const std::string& name, const VarFile& expected, bool peer = true) {
  std::optional<Bytes> bytes = rig.file(name);
  ASSERT_TRUE(bytes) << name << " was not written";
  VarFileCheck check = ReadVarFile(*bytes);
  ASSERT_TRUE(check.ok()) << name << check.tail;
  EXPECT_EQ(check.file.backup, expected.backup);
  ASSERT_EQ(check.file.entries.size(), expected.entries.size());
  for (std::size_t i = 0; i < expected.entries.size(); ++i) {
    EXPECT_EQ(check.file.entries[i].header, expected.entries[i].header) << "entry " << i;
    EXPECT_EQ(check.file.entries[i].parts, expected.entries[i].parts) << "entry " << i;
  }
  if (peer) ExpectPeerReads(rig.path(name), expected);
}

// A backup small enough to move quickly over the lockstep link.
CalcBackup SmallBackup() { return MakeBackup(Bytes(300, 0x11), Bytes(120, 0x22), Bytes(40, 0x33), 0x8BF7); }

// The command ended through its saving steps.
void ExpectIdleCaption() {
  EXPECT_EQ(TransferProgress.text(), "Transfer status");
  EXPECT_EQ(TransferProgress.progress(), 0);
}

std::size_t Count(const std::vector<unsigned>& delays, unsigned ms) {
  return std::size_t(std::count(delays.begin(), delays.end(), ms));
}

class Receiving : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tifiles_library_init(); }
};

TEST_F(Receiving, OneProgramLandsInAFileOfItsOwnType) {
  CommandRig rig;
  const CalcVariable hello = SampleNamed("HELLO");
  rig.calc->pressSend(JobOf({hello}));
  rig.saveAs("hello");
  rig.run(Receive);

  EXPECT_THAT(rig.boxes(), IsEmpty());
  ASSERT_EQ(rig.dialogs().size(), 1u);
  EXPECT_EQ(rig.dialogs()[0].mask, "*.85p");
  EXPECT_EQ(rig.dialogs()[0].okText, "~Save");
  EXPECT_EQ(rig.dialogs()[0].cancelText, "~Cancel");
  ExpectSaved(rig, "hello.85p", FileOf({hello}));
  EXPECT_THAT(rig.files(), ElementsAre("hello.85p"));
  // Busy while packets move and the file is written; normal in the dialog
  // and at the end.
  EXPECT_THAT(rig.trail, ElementsAre("Transfer status", "Transfer status [busy]", "Waiting for data... [busy]",
                                     "Recieving program 'HELLO' [busy]", "Recieving program 'HELLO'",
                                     "dialog Save As *.85p", "Recieving program 'HELLO' [busy]",
                                     "Recieving program 'HELLO'", "Transfer status"));
  EXPECT_EQ(busyPointer(), 0);
  ExpectIdleCaption();
  EXPECT_FALSE(TransferWindow.isOpen());
  EXPECT_THAT(rig.conversation(), ElementsAre("TI 06 9", "PC 56 0", "PC 09 0", "TI 56 0",
                                              "TI 15 " + std::to_string(hello.data.size()), "PC 56 0", "TI 92 0",
                                              "PC 56 0"));
  EXPECT_EQ(Count(rig.machine.delays(), 200), 1u);
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "program 'HELLO'"));
}

class OnEitherCable : public Receiving, public ::testing::WithParamInterface<CableKind> {};

TEST_P(OnEitherCable, AGroupIsOneFileWithItsEntriesInOrder) {
  CommandRig rig(GetParam());
  const std::vector<CalcVariable> vars = {SampleNamed("S"), SampleNamed("X"), SampleNamed("M")};
  rig.calc->pressSend(JobOf(vars));
  rig.saveAs("three");
  rig.run(Receive);

  EXPECT_THAT(rig.boxes(), IsEmpty());
  ASSERT_EQ(rig.dialogs().size(), 1u);
  EXPECT_EQ(rig.dialogs()[0].mask, "*.85g");
  ExpectSaved(rig, "three.85g", FileOf(vars));
  EXPECT_THAT(rig.captions(), ElementsAre("Transfer status", "Waiting for data...", "Recieving string 'S'",
                                          "Recieving real 'X'", "Recieving matrix 'M'", "Transfer status"));
  ExpectIdleCaption();
  // Each packet after a variable's data is answered after the pause.
  EXPECT_EQ(Count(rig.machine.delays(), 200), 3u);
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "matrix 'M'"));
}

INSTANTIATE_TEST_SUITE_P(Cables, OnEitherCable, ::testing::Values(CableKind::Parallel, CableKind::Serial),
                         [](const auto& info) { return info.param == CableKind::Parallel ? "Lpt" : "Com"; });

TEST_F(Receiving, ABackupIsOneEntryOfThreePartsAcknowledgedTwiceAtTheEnd) {
  CommandRig rig;
  const CalcBackup backup = SmallBackup();
  rig.calc->pressSend(JobOf(backup));
  rig.saveAs("all");
  rig.run(Receive);

  EXPECT_THAT(rig.boxes(), IsEmpty());
  ASSERT_EQ(rig.dialogs().size(), 1u);
  EXPECT_EQ(rig.dialogs()[0].mask, "*.85b");
  ExpectSaved(rig, "all.85b", FileOf(backup));
  EXPECT_THAT(rig.captions(),
              ElementsAre("Transfer status", "Waiting for data...", "Recieving memory backup",
                          "Recieving memory backup part 1", "Recieving memory backup part 2",
                          "Recieving memory backup part 3", "Transfer status"));
  ExpectIdleCaption();
  std::vector<std::string> talk = rig.conversation();
  ASSERT_GE(talk.size(), 3u);
  EXPECT_THAT(std::vector<std::string>(talk.end() - 3, talk.end()),
              ElementsAre("TI 15 " + std::to_string(backup.parts[2].size()), "PC 56 0", "PC 56 0"));
  EXPECT_TRUE(rig.hasEvent(CalcEvent::Kind::Sent, "memory backup"));
  EXPECT_EQ(Count(rig.machine.delays(), 200), 0u);
}

// The calculator's own backup, saved and taken apart by ti85-files
// unbackup, gives back the files of the variables it holds, byte for byte;
// its last answer is one of its own and stays out.
TEST_F(Receiving, TheCalculatorsBackupTakenApartGivesBackItsVariables) {
  CommandRig rig;
  rig.calc->pressSend(SampleCycle(rig.calc->memory()).back());
  rig.saveAs("memory");
  rig.run(Receive);
  ASSERT_THAT(rig.boxes(), IsEmpty());
  ASSERT_TRUE(rig.fileExists("memory.85b"));

  std::ostringstream out, err;
  ASSERT_EQ(RunTi85Files({"unbackup", rig.path("memory.85b"), rig.path("vars")}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("Ans (real): skipped, one of the calculator's own variables\n"), std::string::npos);
  const std::vector<CalcVariable> memory = rig.calc->memory();
  std::size_t files = 0;
  for (const auto& item : std::filesystem::directory_iterator(rig.path("vars"))) files += item.is_regular_file();
  EXPECT_EQ(files, memory.size());
  for (const CalcVariable& v : memory) {
    std::string name = "vars/" + v.name() + ".85" + VarTypeMaskLetter(v.type());
    ExpectSaved(rig, name, FileOf(std::vector<CalcVariable>{v}));
  }
}

TEST_F(Receiving, ANamelessSettingShowsEmptyQuotes) {
  CommandRig rig;
  // A window-settings variable: name length 0 and one stray 00 byte.
  CalcVariable window = MakeVariable(0x17, "", Bytes(10, 0x00));
  window.header.push_back(0x00);
  rig.calc->pressSend(JobOf({window}));
  rig.saveAs("zoom");
  rig.run(Receive);
  EXPECT_TRUE(rig.saw("Recieving range '' [busy]"));
  // The peer library parses a TI-85 header by its name length and so
  // cannot read the stray byte that the file keeps as the calculator sent it.
  ExpectSaved(rig, "zoom.85r", FileOf({window}), /*peer=*/false);
}

// The caption reads the name in the calculator's characters, as the
// calculator showed it, never its raw bytes.
TEST_F(Receiving, AGreekNameShowsInTheCalculatorsCharacters) {
  CommandRig rig;
  rig.calc->pressSend(JobOf({MakeVariable(0x00, "A\xC1", TiReal(false, 0, "1"))}));
  rig.saveAs("theta");
  rig.run(Receive);
  EXPECT_TRUE(rig.saw("Recieving real 'A\u03B8' [busy]"));
}

TEST_F(Receiving, APacketFromAnotherMachineIsRefusedAndTheLineReset) {
  CommandRig rig;
  rig.calc->setMachineId(0x86);
  rig.calc->pressSend(JobOf({SampleNamed("X")}));
  rig.run(Receive);
  EXPECT_THAT(rig.errors(), ElementsAre("Error: Calculator is not a TI-85!\n"));
  EXPECT_THAT(rig.dialogs(), IsEmpty());
  EXPECT_THAT(rig.writesAfterLastBox(), ElementsAre(TestMachine::Write{rig.driveRegister(), 3}));
  EXPECT_EQ(busyPointer(), 0);
  EXPECT_EQ(TransferProgress.text(), "Waiting for data...");
  EXPECT_THAT(rig.files(), IsEmpty());
}

TEST_F(Receiving, AKeyWhileWaitingAbortsWithoutALineReset) {
  CommandRig rig;
  rig.machine.keyAfterPolls(500, 'q');
  rig.run(Receive);
  EXPECT_THAT(rig.errors(), ElementsAre("User Abort!"));
  EXPECT_THAT(rig.writesAfterLastBox(), IsEmpty());
  EXPECT_EQ(busyPointer(), 0);
  EXPECT_THAT(rig.dialogs(), IsEmpty());
  EXPECT_FALSE(TransferWindow.isOpen());
}

// A key pressed once the progress bar moves: during a variable's data or a
// backup part. The link looks for keys while it waits for a line, and in
// lockstep the calculator never keeps it waiting unless it stops; so the
// calculator stops two bytes later, as a hung one would.
TEST_F(Receiving, AKeyDuringTheDataAbortsAndNothingIsSaved) {
  const struct {
    const char* label;
    SendJob job;
    const char* caption;
  } cases[] = {
      {"variable", JobOf({SampleNamed("PIC1")}), "Recieving picture 'PIC1'"},
      {"backup part", JobOf(SmallBackup()), "Recieving memory backup part 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CommandRig rig;
    rig.calc->pressSend(c.job);
    bool pressed = false;
    rig.onScreen = [&] {
      const int value = TransferProgress.progress();
      if (!pressed && TransferProgress.text() == c.caption && value > 0 && value < 100) {
        rig.calc->stallAfterBits(16);
        rig.machine.pushKey('q');
        pressed = true;
      }
    };
    rig.run(Receive);
    EXPECT_TRUE(pressed);
    EXPECT_THAT(rig.errors(), ElementsAre("User Abort!"));
    EXPECT_THAT(rig.dialogs(), IsEmpty());
    EXPECT_EQ(busyPointer(), 0);
    EXPECT_EQ(TransferProgress.text(), c.caption);
  }
}

// A key that cuts the acknowledge of the data short is taken by the reply:
// the receive ends on it. Going on would wait for a header the calculator,
// still waiting for the rest of the acknowledge, never sends, until a
// second key.
TEST_F(Receiving, AKeyDuringTheAcknowledgeOfTheDataEndsTheReceiveAtOnce) {
  CommandRig rig;
  rig.calc->pressSend(JobOf({SampleNamed("PIC1")}));
  bool pressed = false;
  unsigned pollsAtKey = 0;
  rig.onScreen = [&] {
    if (!pressed && TransferProgress.progress() == 100) {
      pressed = true;
      pollsAtKey = rig.machine.keyPolls();
      rig.machine.pushKey('q');
      rig.machine.keyAfterPolls(1000, 'z');
    }
  };
  rig.run(Receive);
  ASSERT_TRUE(pressed);
  EXPECT_THAT(rig.errors(), ElementsAre("User Abort!"));
  EXPECT_LT(rig.machine.keyPolls() - pollsAtKey, 1000u) << "a second key was needed";
  EXPECT_THAT(rig.dialogs(), IsEmpty());
  EXPECT_EQ(busyPointer(), 0);
}

// The port's device stops working (an adapter unplugged) during the data:
// its reason instead of "User Abort!", and nothing is saved.
TEST_F(Receiving, ADeviceThatFailsDuringTheDataEndsWithItsReasonAndNothingIsSaved) {
  const std::string reason = "Lost /dev/ttyUSB0: Input/output error.";
  CommandRig rig;
  rig.calc->pressSend(JobOf({SampleNamed("PIC1")}));
  bool failed = false;
  rig.onScreen = [&] {
    if (!failed && TransferProgress.progress() > 0) {
      rig.calc->stallAfterBits(16);
      rig.machine.failPortAfterReads(0, reason);
      failed = true;
    }
  };
  rig.run(Receive);
  EXPECT_TRUE(failed);
  EXPECT_THAT(rig.errors(), ElementsAre(reason));
  EXPECT_FALSE(rig.machine.portFailed());  // told once
  EXPECT_THAT(rig.dialogs(), IsEmpty());
  EXPECT_THAT(rig.files(), IsEmpty());
  EXPECT_EQ(busyPointer(), 0);
}

// What was received exists nowhere else: Cancel in Save As asks first.
// "No" leaves the dialog open for a name; OK drops the transfer and writes
// nothing.
TEST_F(Receiving, ACancelledDialogAsksBeforeTheTransferIsDropped) {
  CommandRig rig;
  const CalcVariable x = SampleNamed("X");
  rig.calc->pressSend(JobOf({x}));
  rig.cancelDialog();
  rig.answerBox(BoxCancel);
  rig.saveAs("x");
  rig.run(Receive);
  ASSERT_EQ(rig.boxes().size(), 1u);
  EXPECT_EQ(rig.boxes()[0].title, "Not saved");
  EXPECT_EQ(rig.boxes()[0].text, "Discard what was received?");
  EXPECT_EQ(rig.boxes()[0].colour, ErrorBox);
  EXPECT_EQ(rig.boxes()[0].buttonSet, ButtonsOkCancelKeep) << "Enter keeps what was received";
  EXPECT_EQ(rig.dialogs().size(), 1u) << "the dialog stayed open";
  ExpectSaved(rig, "x.85n", FileOf({x}));

  rig.calc->pressSend(JobOf({x}));
  rig.cancelDialog();
  rig.answerBox(BoxOk);
  rig.run(Receive);
  EXPECT_EQ(rig.boxes().size(), 2u);
  ASSERT_EQ(rig.dialogs().size(), 2u);
  EXPECT_EQ(rig.dialogs()[1].mask, "*.85n");
  EXPECT_EQ(rig.dialogs()[1].result, "");
  EXPECT_THAT(rig.files(), ElementsAre("x.85n"));
  ExpectIdleCaption();
}

TEST_F(Receiving, AnExistingFileIsKeptOnTheSecondButtonAndReplacedOnTheFirst) {
  CommandRig rig;
  const CalcVariable x = SampleNamed("X");
  ASSERT_TRUE(WriteWholeFile(rig.path("x.85n"), Bytes{'o', 'l', 'd'}));

  // "No" brings Save As back with the name typed: the transfer is not lost
  // until the user cancels there and says so.
  rig.calc->pressSend(JobOf({x}));
  rig.saveAs("x");
  rig.answerBox(BoxCancel);
  rig.cancelDialog();
  rig.answerBox(BoxOk);
  rig.run(Receive);
  ASSERT_EQ(rig.dialogs().size(), 2u);
  EXPECT_EQ(rig.dialogs()[1].title, "Save As");
  EXPECT_EQ(rig.dialogs()[1].mask, "*.85n");
  EXPECT_EQ(rig.dialogs()[1].typed, "x.85n");
  EXPECT_EQ(rig.dialogs()[1].directory, rig.dir.string());
  ASSERT_EQ(rig.boxes().size(), 2u);
  EXPECT_EQ(rig.boxes()[0].title, "File already exists");
  EXPECT_EQ(rig.boxes()[0].text, "File already exists!\nOverwrite?");
  EXPECT_EQ(rig.boxes()[0].colour, ErrorBox);
  EXPECT_EQ(rig.boxes()[0].buttonSet, ButtonsOkCancel);
  EXPECT_TRUE(rig.saw("box File already exists: File already exists!\nOverwrite?"));  // normal pointer
  EXPECT_EQ(rig.file("x.85n"), (Bytes{'o', 'l', 'd'}));
  ExpectIdleCaption();

  rig.calc->pressSend(JobOf({x}));
  rig.saveAs("x");
  rig.answerBox(BoxOk);
  rig.run(Receive);
  ExpectSaved(rig, "x.85n", FileOf({x}));
  EXPECT_THAT(rig.files(), ElementsAre("x.85n"));

  // "No", then another name: saved there, the old file untouched.
  rig.calc->pressSend(JobOf({x}));
  rig.saveAs("x");
  rig.answerBox(BoxCancel);
  rig.saveAs("y");
  rig.run(Receive);
  ExpectSaved(rig, "y.85n", FileOf({x}));
  EXPECT_THAT(rig.files(), ElementsAre("x.85n", "y.85n"));
  ExpectIdleCaption();
}

TEST_F(Receiving, ABadChecksumIsAskedForAgain) {
  CommandRig rig;
  const CalcVariable s = SampleNamed("S");
  rig.calc->badChecksumNext();
  rig.calc->pressSend(JobOf({s}));
  rig.saveAs("s");
  rig.run(Receive);
  EXPECT_THAT(rig.boxes(), IsEmpty());
  ExpectSaved(rig, "s.85s", FileOf({s}));
  std::vector<std::string> talk = rig.conversation();
  EXPECT_EQ(std::count(talk.begin(), talk.end(), "PC 5A 0"), 1);
}

// A disk that fills up half way through one file: a write takes three
// bytes, the next fails; after that there is room again.
unsigned HalfWayFullCalls = 0;
long HalfWayFullOnce(int fd, const void* data, std::size_t size) {
  ++HalfWayFullCalls;
  if (HalfWayFullCalls == 1) return ::write(fd, data, std::min<std::size_t>(size, 3));
  if (HalfWayFullCalls == 2) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size);
}

TEST_F(Receiving, AWriteThatFailsHalfWayKeepsTheOldFileAndAsksAgain) {
  CommandRig rig;
  const CalcVariable x = SampleNamed("X");
  ASSERT_TRUE(WriteWholeFile(rig.path("x.85n"), Bytes{'o', 'l', 'd'}));
  rig.calc->pressSend(JobOf({x}));
  rig.saveAs("x");
  rig.answerBox(BoxOk);
  rig.saveAs("y");
  HalfWayFullCalls = 0;
  file_io_testing::SetWriteCall(HalfWayFullOnce);
  rig.run(Receive);
  file_io_testing::SetWriteCall(nullptr);
  EXPECT_THAT(rig.errors(),
              ElementsAre("Couldn't write file: " + rig.path("x.85n") + ": " + std::strerror(ENOSPC)));
  EXPECT_EQ(rig.file("x.85n"), (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(rig.dialogs().size(), 2u);
  EXPECT_EQ(rig.dialogs()[1].typed, "x.85n");
  ExpectSaved(rig, "y.85n", FileOf({x}));
  EXPECT_THAT(rig.files(), ElementsAre("x.85n", "y.85n"));  // no temporary file left
  EXPECT_EQ(busyPointer(), 0);
  ExpectIdleCaption();
}

// A name that cannot be opened (no such folder, a read-only one) is
// reported with the reason, and Save As comes back in that folder with the
// name typed; Cancel there gives the transfer up.
TEST_F(Receiving, ANameThatCannotBeOpenedIsReportedAndAskedAgain) {
  CommandRig rig;
  const CalcVariable x = SampleNamed("X");
  rig.calc->pressSend(JobOf({x}));
  rig.saveAs("missing/x.85n");
  rig.saveAs(rig.path("x"));
  rig.run(Receive);
  EXPECT_THAT(rig.errors(),
              ElementsAre("Couldn't open file: " + rig.path("missing/x.85n") + ": " + std::strerror(ENOENT)));
  ASSERT_EQ(rig.dialogs().size(), 2u);
  EXPECT_EQ(rig.dialogs()[1].typed, "x.85n");
  EXPECT_EQ(rig.dialogs()[1].directory, rig.path("missing"));
  ExpectSaved(rig, "x.85n", FileOf({x}));
  ExpectIdleCaption();

  rig.calc->pressSend(JobOf({x}));
  rig.saveAs("/proc/x.85n");
  rig.cancelDialog();
  rig.answerBox(BoxOk);
  rig.run(Receive);
  ASSERT_EQ(rig.errors().size(), 2u);
  EXPECT_THAT(rig.errors()[1], ::testing::StartsWith("Couldn't open file: /proc/x.85n: "));
  EXPECT_EQ(rig.dialogs().size(), 4u);
  EXPECT_THAT(rig.files(), ElementsAre("x.85n"));
  ExpectIdleCaption();
}

// ---------------------------------------------------------------------------
// A calculator gone silent: the notice under the bar.

// Each status read takes 1 ms of the machine's virtual clock.
struct SilenceRig : CommandRig {
  PausingFarEnd pausing{link};
  std::vector<std::string> notices{""};  // the notice at each screen update, repeats dropped
  std::string screenWithNotice;
  SilenceRig() {
    plugFarEnd(pausing);
    machine.setReadTimeUs(1000);
  }
  void follow(std::function<void()> also = {}) {
    onScreen = [this, also] {
      if (also) also();
      const std::string& now = TransferNotice.line();
      if (now == notices.back()) return;
      notices.push_back(now);
      if (!now.empty()) screenWithNotice = ui.text();
    };
  }
};

TEST_F(Receiving, ACalculatorSilentMidTransferIsNoticedUntilBytesMoveAgain) {
  SilenceRig rig;
  const CalcVariable hello = SampleNamed("HELLO");
  rig.follow([&rig, paused = false]() mutable {
    if (paused || TransferProgress.progress() < 20) return;
    paused = true;
    rig.pausing.pauseReads = 30'000;  // about 30 s of status reads
  });
  rig.calc->pressSend(JobOf({hello}));
  rig.saveAs("hello");
  rig.run(Receive);
  EXPECT_THAT(rig.notices, ElementsAre("", SilenceNotice, ""));
  // Under the bar, in the window's two rows.
  const std::size_t at = rig.screenWithNotice.find("No answer from the calculator for");
  ASSERT_NE(at, std::string::npos) << rig.screenWithNotice;
  EXPECT_NE(rig.screenWithNotice.find("10 s: press a key to stop."), std::string::npos);
  EXPECT_GT(at, rig.screenWithNotice.find("Recieving program 'HELLO'"));
  EXPECT_EQ(rig.screenWithNotice.find("Press any key to cancel..."), std::string::npos) << "the notice covers the hint";
  EXPECT_THAT(rig.errors(), IsEmpty());
  ExpectSaved(rig, "hello.85p", FileOf({hello}));
  EXPECT_TRUE(TransferNotice.line().empty());
}

// Before the first byte the calculator simply has not started: waiting for
// it is no silence, however long.
TEST_F(Receiving, WaitingForTheFirstPacketIsNoSilence) {
  SilenceRig rig;
  rig.follow();
  rig.machine.keyAfterPolls(30'000, 'q');
  rig.run(Receive);
  EXPECT_THAT(rig.errors(), ElementsAre("User Abort!"));
  EXPECT_THAT(rig.notices, ElementsAre(""));
  EXPECT_GE(rig.machine.nowMs(), 30'000u);
}

// ---------------------------------------------------------------------------
// Packets no TI-85 sends, from a scripted far end.

const Bytes AckCts = {0x05, 0x56, 0x00, 0x00, 0x05, 0x09, 0x00, 0x00};
const Bytes Ack = {0x05, 0x56, 0x00, 0x00};

// One variable as a TI-85 sends it, answered by the PC as it should be.
void ScriptVariable(ByteFarEnd& far, const CalcVariable& v) {
  far.send(PacketBytes(0x85, 0x06, v.header)).receive(8);
  far.send(HeaderBytes(0x85, 0x56)).send(PacketBytes(0x85, 0x15, v.data)).receive(4);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Receiving, AnyClosingPacketEndsTheTransferLikeTheEndOfTransmission) {
  CommandRig rig;
  ByteFarEnd far;
  const CalcVariable x = SampleNamed("X");
  ScriptVariable(far, x);
  far.send(HeaderBytes(0x85, 0x56)).receive(4);
  rig.plugFarEnd(far);
  rig.saveAs("x");
  rig.run(Receive);
  EXPECT_THAT(rig.boxes(), IsEmpty());
  EXPECT_EQ(far.received(), Concat({AckCts, Ack, Ack}));
  ExpectSaved(rig, "x.85n", FileOf({x}));
}

// The one wait with its own message: the calculator's acknowledge of the
// clear to send never comes, and the user gives up.
TEST_F(Receiving, AKeyWhileTheAcknowledgeOfTheClearToSendIsAwaitedIsATimeout) {
  CommandRig rig;
  ByteFarEnd far;
  far.send(PacketBytes(0x85, 0x06, SampleNamed("X").header)).receive(8);
  rig.plugFarEnd(far);
  rig.machine.keyAfterPolls(1000, 'q');
  rig.run(Receive);
  EXPECT_THAT(rig.errors(), ElementsAre("Timeout!"));
  EXPECT_THAT(rig.writesAfterLastBox(), IsEmpty());
  EXPECT_EQ(far.received(), AckCts);
  EXPECT_EQ(TransferProgress.text(), "Recieving real 'X'");
  EXPECT_EQ(busyPointer(), 0);
}

TEST_F(Receiving, AHeaderTooShortForItsTypeAndNameIsRefusedAndTheLineReset) {
  const CalcVariable x = SampleNamed("X");
  const struct {
    const char* label;
    Bytes firstPacket;
    bool afterX;  // the short header follows a good variable
  } cases[] = {
      {"no type code", PacketBytes(0x85, 0x06, {0x0A, 0x00}), false},
      {"name past the data", PacketBytes(0x85, 0x06, {0x0A, 0x00, 0x00, 0x05, 'A'}), false},
      {"a header-only packet", HeaderBytes(0x85, 0x92), false},
      {"a later header", PacketBytes(0x85, 0x06, {0x0A, 0x00, 0x00, 0x03, 'A'}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CommandRig rig;
    ByteFarEnd far;
    if (c.afterX) ScriptVariable(far, x);
    far.send(c.firstPacket);
    rig.plugFarEnd(far);
    rig.run(Receive);
    EXPECT_THAT(rig.errors(), ElementsAre("Error: Calculator sent a bad variable header!\n"));
    EXPECT_THAT(rig.writesAfterLastBox(), ElementsAre(TestMachine::Write{rig.driveRegister(), 3}));
    EXPECT_THAT(rig.dialogs(), IsEmpty());
    EXPECT_EQ(far.received(), c.afterX ? Concat({AckCts, Ack}) : Bytes{}) << "nothing answers the bad header";
    EXPECT_EQ(busyPointer(), 0);
  }
}

TEST_F(Receiving, ABackupAfterVariablesIsDroppedAndTheVariablesSaved) {
  CommandRig rig;
  ByteFarEnd far;
  const CalcVariable x = SampleNamed("X");
  const CalcBackup backup = SmallBackup();
  ScriptVariable(far, x);
  far.send(PacketBytes(0x85, 0x06, backup.header)).receive(8).send(HeaderBytes(0x85, 0x56));
  for (const CalcBytes& part : backup.parts) far.send(PacketBytes(0x85, 0x15, part)).receive(4);
  far.receive(4);
  rig.plugFarEnd(far);
  rig.saveAs("x");
  rig.run(Receive);
  EXPECT_EQ(far.received(), Concat({AckCts, Ack, AckCts, Ack, Ack, Ack, Ack}));
  ASSERT_EQ(rig.errors().size(), 1u);
  EXPECT_THAT(rig.errors()[0], ::testing::HasSubstr("Only the variables are saved."));
  ASSERT_EQ(rig.dialogs().size(), 1u);
  EXPECT_EQ(rig.dialogs()[0].mask, "*.85n");
  ExpectSaved(rig, "x.85n", FileOf({x}));
}

TEST_F(Receiving, ATransferNoFileCanHoldIsRefusedBeforeANameIsAsked) {
  CommandRig rig;
  ByteFarEnd far;
  // Three programs of 22,000 bytes: more than the 65,535 bytes of a file's
  // data section.
  for (const char* name : {"A", "B", "C"}) ScriptVariable(far, MakeVariable(0x12, name, Bytes(22000, 0x20)));
  far.send(HeaderBytes(0x85, 0x92)).receive(4);
  rig.plugFarEnd(far);
  rig.run(Receive);
  ASSERT_EQ(rig.errors().size(), 1u);
  EXPECT_THAT(rig.errors()[0], ::testing::HasSubstr("more than the 65535 bytes one file can hold"));
  EXPECT_THAT(rig.dialogs(), IsEmpty());
  EXPECT_THAT(rig.files(), IsEmpty());
  ExpectIdleCaption();
}

}  // namespace
