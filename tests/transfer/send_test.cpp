// The send command against the virtual TI-85: the file the user picks, what
// goes over the cable, what the calculator decides and stores, what the
// user is told.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "tests/support/byte_far_end.h"
#include "tests/support/command_rig.h"
#include "tests/support/corpus.h"
#include "tests/ti85_vars/var_file_fixtures.h"
#include "ti85_vars/var_file.h"
#include "ui/kit.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace fixtures;

const KeyCode Send = Key::Alt('s');
constexpr std::uint8_t Idle = 3;  // both lines released, as the data register holds them

VarFileEntry EntryOf(const CalcVariable& v) { return {v.header, {v.data}}; }

Bytes FileOf(const std::vector<CalcVariable>& variables) {
  VarFile file;
  for (const CalcVariable& v : variables) file.entries.push_back(EntryOf(v));
  return *EncodeVarFile(file, nullptr);
}

Bytes FileOf(const CalcBackup& backup) {
  VarFile file;
  file.backup = true;
  file.entries.push_back({backup.header, {backup.parts.begin(), backup.parts.end()}});
  return *EncodeVarFile(file, nullptr);
}

// A rig whose calculator holds nothing yet, with the file in the rig's folder
// picked in the "Send" dialog.
struct SendRig : CommandRig {
  explicit SendRig(const Bytes& file, const std::string& name = "send.85g") {
    calc->setMemory({});
    EXPECT_TRUE(WriteWholeFile(path(name), file));
    saveAs(name);  // the answer to the next file dialog, whichever it is
  }
  void send() { run(Send); }
  // The texts of the boxes titled "Send": how the send ended.
  std::vector<std::string> notes() const {
    std::vector<std::string> out;
    for (const ShownBox& box : boxes())
      if (box.title == "Send") out.push_back(box.text);
    return out;
  }
  // The variables the calculator stored, in the order it took them.
  std::vector<CalcVariable> stored() const { return calc->memory(); }
  // Runs the action at the first screen update at which the condition
  // holds, while the command runs (what the calculator does next).
  void once(std::function<bool()> condition, std::function<void()> action) {
    ui.backend().onPresent = [this, note = ui.backend().onPresent, condition, action, done = false]() mutable {
      note();
      if (!done && condition()) {
        done = true;
        action();
      }
    };
  }
};

void ExpectSame(const std::vector<CalcVariable>& got, const std::vector<CalcVariable>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].header, want[i].header) << i;
    EXPECT_EQ(got[i].data, want[i].data) << i;
  }
}

const CalcVariable Hello = SampleNamed("HELLO");
const CalcVariable X = SampleNamed("X");
const CalcVariable S = SampleNamed("S");

using Conversation = std::vector<std::string>;

Conversation Join(std::initializer_list<Conversation> parts) {
  Conversation out;
  for (const Conversation& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string Size(const Bytes& bytes) { return std::to_string(bytes.size()); }

// The header of a variable and the calculator's acknowledge, which echoes
// its length.
Conversation Offered(const CalcVariable& v) { return {"PC 06 " + Size(v.header), "TI 56 " + Size(v.header)}; }
// Then the clear to send, the PC's acknowledge and the data.
Conversation Taken(const CalcVariable& v) {
  return Join({Offered(v), {"TI 09 " + Size(v.header), "PC 56 0", "PC 15 " + Size(v.data), "TI 56 " + Size(v.data)}});
}
Conversation RefusedAndAcknowledged(const CalcVariable& v) { return Join({Offered(v), {"TI 36 1", "PC 56 0"}}); }
const Conversation End = {"PC 92 0", "TI 56 0"};

TEST(Send, OneVariable) {
  SendRig rig(FileOf({Hello}), "hello.85p");
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre());
  ASSERT_EQ(rig.dialogs().size(), 1u);
  EXPECT_EQ(rig.dialogs()[0].title, "Send");
  EXPECT_EQ(rig.dialogs()[0].mask, "*.85*");
  EXPECT_EQ(rig.dialogs()[0].okText, "~Send");
  EXPECT_EQ(rig.dialogs()[0].cancelText, "~Cancel");
  EXPECT_EQ(rig.conversation(), Join({Taken(Hello), End}));
  ExpectSame(rig.stored(), {Hello});
  EXPECT_THAT(rig.captions(), ElementsAre("Transfer status", "Sending program 'HELLO'"));
  EXPECT_TRUE(rig.saw("Sending program 'HELLO' [busy]"));
  EXPECT_EQ(TransferProgress.progress(), 100);
  EXPECT_EQ(busyPointer(), 0);
}

// The calculator's decisions on a group of three: each variable is taken or
// refused on its own, and the reasons 1 and 3 end the transfer there. The
// user is told when not all were taken.
struct DecisionCase {
  const char* name;
  const char* refused;  // the caption of the variable refused
  std::uint8_t code;
  std::vector<CalcVariable> stored;
  std::vector<std::string> errors;
  Conversation conversation;
  std::vector<std::string> notes;
};
void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.name; }

struct Decisions : ::testing::TestWithParam<DecisionCase> {};

TEST_P(Decisions, AreFollowed) {
  const DecisionCase& c = GetParam();
  SendRig rig(FileOf({X, S, Hello}));
  rig.once([&] { return TransferProgress.text() == c.refused; }, [&] { rig.calc->refuseNext(c.code); });
  rig.send();
  EXPECT_EQ(rig.errors(), c.errors);
  EXPECT_EQ(rig.notes(), c.notes);
  for (const ShownBox& box : rig.boxes()) {
    if (box.title == "Send") {
      EXPECT_EQ(box.colour, InfoBox);
    }
  }
  ExpectSame(rig.stored(), c.stored);
  EXPECT_EQ(rig.conversation(), c.conversation);
  // The caption keeps the text of the last variable offered.
  EXPECT_EQ(TransferProgress.text(), rig.captions().back());
  EXPECT_EQ(busyPointer(), 0);
}

const Conversation SecondSkipped = Join({Taken(X), RefusedAndAcknowledged(S), Taken(Hello), End});

INSTANTIATE_TEST_SUITE_P(
    Send, Decisions,
    ::testing::Values(
        DecisionCase{"AllTakenInFileOrder", "none", 0, {X, S, Hello}, {}, Join({Taken(X), Taken(S), Taken(Hello), End}),
                     {}},
        DecisionCase{"SecondSkipped", "Sending string 'S'", 2, {X, Hello}, {}, SecondSkipped,
                     {"1 of 3 variables was skipped by the calculator."}},
        DecisionCase{"SecondRefusedForAnUnknownReason", "Sending string 'S'", 9, {X, Hello}, {}, SecondSkipped,
                     {"1 of 3 variables was skipped by the calculator."}},
        // The refusal is acknowledged, and nothing more is sent.
        DecisionCase{"OutOfMemoryOnTheFirst", "Sending real 'X'", 3, {}, {"Calculator out of memory!\n"},
                     RefusedAndAcknowledged(X), {"The calculator stopped the transfer: 0 of 3 variables sent."}},
        DecisionCase{"StopOnTheSecond", "Sending string 'S'", 1, {X}, {}, Join({Taken(X), RefusedAndAcknowledged(S)}),
                     {"The calculator stopped the transfer: 1 of 3 variables sent."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Send, ADataPacketAskedForTwiceMoreGoesOutThreeTimes) {
  SendRig rig(FileOf({X}));
  // At the data packet's first progress update the calculator is set to ask
  // for it again twice.
  rig.once([] { return TransferProgress.progress() > 0; }, [&] { rig.calc->resendNext(2); });
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre());
  EXPECT_EQ(rig.conversation(), Join({Offered(X), {"TI 09 5", "PC 56 0", "PC 15 10", "TI 5A 0", "PC 15 10", "TI 5A 0",
                                                   "PC 15 10", "TI 56 10"}, End}));
  ExpectSame(rig.stored(), {X});
}

// A key that cuts the acknowledge of the clear to send short ends the send
// there: the data would go to a calculator that still waits for the rest of
// the acknowledge, and only a second key would end the wait after it.
TEST(Send, AKeyDuringTheAcknowledgeOfTheClearToSendEndsTheSendAtOnce) {
  SendRig rig(FileOf({X}));
  // In lockstep no byte waits, so the reply's own look is the first one.
  rig.machine.keyAfterPolls(1, 'q');
  rig.machine.keyAfterPolls(1000, 'z');
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre("User Abort!"));
  EXPECT_LT(rig.machine.keyPolls(), 1000u) << "a second key was needed";
  EXPECT_EQ(rig.conversation(), Join({Offered(X), {"TI 09 5"}}));
  ExpectSame(rig.stored(), {});
}

// Asked for once more after three resends: the PC gives the send up and
// says why; the calculator keeps nothing.
TEST(Send, ADataPacketAskedForAFourthTimeIsGivenUp) {
  SendRig rig(FileOf({X}));
  rig.once([] { return TransferProgress.progress() > 0; }, [&] { rig.calc->resendNext(4); });
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre("The calculator asked for the PC's packet again 4 times (it arrived damaged). "
                                        "Check the link cable, then try again."));
  const Conversation resent = {"PC 15 10", "TI 5A 0"};
  EXPECT_EQ(rig.conversation(), Join({Offered(X), {"TI 09 5", "PC 56 0"}, resent, resent, resent, resent}));
  ExpectSame(rig.stored(), {});
}

TEST(Send, ARefusalWithoutAReasonSkipsTheVariable) {
  SendRig rig(FileOf({X}));
  ByteFarEnd far;
  const Bytes header = PacketBytes(0x05, 0x06, X.header);
  far.receive(header.size()).send(HeaderBytes(0x85, 0x56)).send(HeaderBytes(0x85, 0x36)).receive(8).send(
      HeaderBytes(0x85, 0x56));
  rig.machine.unplugCable(PcBase);
  rig.machine.plugCable(PcBase, TestMachine::PortKind::Parallel, &far);
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre());
  Bytes expected = header;
  for (std::uint8_t b : {0x05, 0x56, 0x00, 0x00, 0x05, 0x92, 0x00, 0x00}) expected.push_back(b);
  EXPECT_EQ(far.received(), expected);
  EXPECT_TRUE(far.scriptDone());
}

TEST(Send, ABackupAndItsThreeParts) {
  const CalcBackup backup = *MemoryBackup(SampleVariables());
  SendRig rig(FileOf(backup), "all.85b");
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre());
  std::optional<CalcBackup> held = rig.calc->backup();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->header, backup.header);
  EXPECT_EQ(held->parts, backup.parts);
  EXPECT_THAT(rig.captions(), ElementsAre("Transfer status", "Sending memory backup part 1",
                                          "Sending memory backup part 2", "Sending memory backup part 3"));
  std::vector<std::string> conversation = rig.conversation();
  ASSERT_EQ(conversation.size(), 10u);
  EXPECT_EQ(conversation[0], "PC 06 9");
  EXPECT_EQ(conversation[3], "PC 56 0");
  EXPECT_EQ(conversation.back(), "TI 56 " + std::to_string(backup.parts[2].size()));
  EXPECT_EQ(busyPointer(), 0);
}

TEST(Send, ARefusedBackupIsAcknowledgedAndEndsTheSend) {
  const CalcBackup backup = *MemoryBackup(SampleVariables());
  SendRig rig(FileOf(backup), "all.85b");
  rig.calc->refuseNext(2);
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre());
  EXPECT_THAT(rig.conversation(), ElementsAre("PC 06 9", "TI 56 9", "TI 36 1", "PC 56 0"));
  EXPECT_THAT(rig.notes(), ElementsAre("The calculator refused the memory backup."));
  EXPECT_FALSE(rig.hasEvent(CalcEvent::Kind::Received, "memory backup"));
  EXPECT_THAT(rig.captions(), ElementsAre("Transfer status"));
  EXPECT_EQ(busyPointer(), 0);
}

// A key press while a byte goes out or while an answer is awaited: "User
// Abort!", the lines reset to idle, the caption as it was. The port's device
// failing there ends the same way, with its reason.
struct AbortCase {
  const char* name;
  std::uint64_t stallAfterBits;    // the calculator stops answering here
  const char* failure = nullptr;  // instead of the key, the device fails
};
void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }

struct Aborts : ::testing::TestWithParam<AbortCase> {};

TEST_P(Aborts, AreReportedAndResetTheLine) {
  const AbortCase& c = GetParam();
  SendRig rig(FileOf({X}));
  rig.calc->stallAfterBits(c.stallAfterBits);
  if (c.failure)
    rig.machine.failPortAfterReads(0, c.failure);
  else
    rig.machine.keyAfterPolls(1000, 'q');
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre(c.failure ? c.failure : "User Abort!"));
  EXPECT_FALSE(rig.saw("box Error!: User Abort! [busy]"));
  // A pull the wait was cut short in is released at once; the reset writes
  // idle after it.
  std::vector<std::uint8_t> writes = rig.machine.writesTo(PcBase);
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.back(), Idle);
  EXPECT_EQ(writes[writes.size() - 2], Idle);
  EXPECT_EQ(TransferProgress.text(), "Sending real 'X'");
  EXPECT_EQ(busyPointer(), 0);
  ExpectSame(rig.stored(), {});
}

INSTANTIATE_TEST_SUITE_P(
    Send, Aborts,
    ::testing::Values(
        // Cut short in the header's third byte, with the PC's line pulled.
        AbortCase{"WhileSending", 20},
        // The header went out whole (11 bytes) and is never acknowledged.
        AbortCase{"WhileReceiving", 88},
        AbortCase{"DeviceFailsWhileSending", 20, "Lost /dev/ttyUSB0: Input/output error."}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that are refused before anything goes over the cable, with the
// message the user reads after the name.
struct RefusedFileCase {
  const char* name;
  Bytes file;        // empty: no such file
  std::string text;  // the message; NAME stands for the full path
};
void PrintTo(const RefusedFileCase& c, std::ostream* os) { *os << c.name; }

struct RefusedFiles : ::testing::TestWithParam<RefusedFileCase> {};

Bytes WithByte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

Bytes Truncated(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

TEST_P(RefusedFiles, AreReportedAndNothingIsSent) {
  const RefusedFileCase& c = GetParam();
  CommandRig rig;
  const std::string path = rig.path("bad.85s");
  if (!c.file.empty()) {
    ASSERT_TRUE(WriteWholeFile(path, c.file));
  }
  rig.saveAs("bad.85s");
  rig.run(Send);
  std::string text = c.text;
  text.replace(text.find("NAME"), 4, path);
  EXPECT_THAT(rig.errors(), ElementsAre(text));
  EXPECT_FALSE(rig.saw("box Error!: " + text + " [busy]"));
  EXPECT_THAT(rig.conversation(), ElementsAre());
  EXPECT_EQ(TransferProgress.text(), "Transfer status");
  EXPECT_EQ(TransferProgress.progress(), 0);
  EXPECT_EQ(busyPointer(), 0);
}

const Bytes Good = StringFile();
const Bytes Padded = FileWithSection(Concat({Counted(Concat({VarHeader(4, 0x0C, "S"), Bytes(7, 0)})), Counted(StringData("AB"))}));
const Bytes LongBackupHeader =
    FileWithSection(Concat({Counted(Concat({BackupHeader(1, 1, 1), Bytes{0, 0, 0}})), Counted({1}), Counted({2}), Counted({3})}));

INSTANTIATE_TEST_SUITE_P(
    Send, RefusedFiles,
    ::testing::Values(
        RefusedFileCase{"Missing", {}, "Couldn't open file: NAME: No such file or directory"},
        RefusedFileCase{"LargerThanAnyVariableFile", Bytes(VarFileMaxSize + 1, '*'),
                        "Couldn't read file: NAME: it is larger than 65594 bytes"},
        RefusedFileCase{"NotTi85", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "File: NAME isn't in TI85 format!\n"},
        RefusedFileCase{"BadChecksum", WithByte(Good, Good.size() - 2, Good[Good.size() - 2] ^ 1),
                        "File: NAME has a bad checksum!\n"},
        RefusedFileCase{"Truncated", Truncated(Good, Good.size() - 3), "File: NAME is shorter than its data section!\n"},
        RefusedFileCase{"HeaderPastItsName",
                        FileWithSection(Concat({Counted(VarHeader(4, 0x0C, "S")), Counted(StringData("AB")),
                                                Counted({0x04, 0x00, 0x0C, 0x05, 'T'}), Counted(StringData("AB"))})),
                        "File: NAME has a variable header too short for its type and name!\n"},
        RefusedFileCase{"OverLongVariableHeader", FileWithSection(Concat({Counted(VarHeader(4, 0x0C, "S")),
                                                                           Counted(StringData("AB")),
                                                                           Counted(VarHeader(4, 0x0C, "ABCDEFGHI")),
                                                                           Counted(StringData("AB"))})),
                        "File: NAME can't be sent:\nits variable 2, string 'ABCDEFGHI', has a header of 13 bytes.\n"
                        "A TI-85 takes at most 12 (a name of at most 8 characters).\n"},
        RefusedFileCase{"OverLongBackupHeader", LongBackupHeader,
                        "File: NAME can't be sent:\nits memory backup header has 12 bytes.\nA TI-85 takes only 9.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Headers padded to the full 12 bytes, as some tools write them, still go.
TEST(Send, APaddedTwelveByteHeaderIsSent) {
  SendRig rig(Padded);
  rig.send();
  EXPECT_THAT(rig.errors(), ElementsAre());
  ASSERT_EQ(rig.stored().size(), 1u);
  EXPECT_EQ(rig.stored()[0].header.size(), 12u);
}

TEST(Send, CancellingTheDialogSendsNothing) {
  CommandRig rig;
  rig.cancelDialog();
  rig.run(Send);
  EXPECT_THAT(rig.boxes(), ElementsAre());
  EXPECT_THAT(rig.conversation(), ElementsAre());
  EXPECT_THAT(rig.captions(), ElementsAre("Transfer status"));
}

// Real files made by other tools and people: every one arrives at the
// calculator as it is in the file. One test per file, so that they run side
// by side.
struct Corpus : ::testing::TestWithParam<std::filesystem::path> {};

// Without the corpus the suite has no cases; the placeholder test says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);
TEST(Send, CorpusIsThere) { SKIP_WITHOUT_CORPUS(); }

TEST_P(Corpus, FileArrivesByteForByte) {
  const std::filesystem::path& file = GetParam();
  VarFileCheck check = ReadVarFile(*ReadWholeFile(file));
  ASSERT_TRUE(check.ok());
  CommandRig rig;
  rig.calc->setMemory({});
  rig.calc->setBackup({});
  rig.calc->setMemoryBytes(1 << 20);
  rig.saveAs(file.string());
  rig.run(Send);
  EXPECT_THAT(rig.errors(), ElementsAre());
  if (check.file.backup) {
    std::optional<CalcBackup> held = rig.calc->backup();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->header, check.file.entries[0].header);
    EXPECT_THAT(held->parts, ElementsAreArray(check.file.entries[0].parts));
    return;
  }
  std::vector<CalcVariable> stored = rig.calc->memory();
  ASSERT_EQ(stored.size(), check.file.entries.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].header, check.file.entries[i].header);
    EXPECT_EQ(stored[i].data, check.file.entries[i].parts[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Send, Corpus, ::testing::ValuesIn(CorpusFiles("ti85")), [](const auto& info) {
  std::string name = info.param.filename().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

}  // namespace
