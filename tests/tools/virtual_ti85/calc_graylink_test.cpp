// The virtual TI-85 behind its GrayLink front (a pseudo-terminal, in real
// time) and the program's own GrayLink code on the other side of it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "link/port_select.h"
#include "platform/host_machine.h"
#include "platform/input.h"
#include "tests/platform/machine_fixtures.h"
#include "tools/virtual_ti85/calculator.h"
#include "tools/virtual_ti85/graylink_lines.h"
#include "tools/virtual_ti85/samples.h"
#include "tools/virtual_ti85/screen.h"

namespace {
constexpr std::uint16_t Com1 = 0x3f8;

// The program's GrayLink on the virtual TI-85's pseudo-terminal, chosen as
// the link port; the cable's clock counts its readings.
std::atomic<int> ClockReadings{0};
std::chrono::steady_clock::time_point CountedNow() {
  ++ClockReadings;
  return std::chrono::steady_clock::now();
}
HostMachine PcOn(GrayLinkLines& lines) {
  LinkPort = LinkPortState{};
  LinkPort.comBase = Com1;
  LinkPort.comNumber = LinkPort.comCount = 1;
  LinkPort.cableKind = CableKind::Serial;
  LinkAbort = 0;
  SetDataBytePause(0);
  return HostMachine({{SlotKind::Serial, 1, "graylink:" + lines.ttyPath(), Com1}}, [](const PortSlot& slot) {
    return std::unique_ptr<PortDevice>(
        MakeGrayLink(slot.kind, slot.device.substr(9), std::chrono::milliseconds(0), &CountedNow));
  });
}

// A cable that gives up on the calculator in a tenth of a second, so that
// the tests need not wait two.
constexpr std::uint64_t QuickCableUs = 100'000;

CalcSettings QuickSettings() {
  CalcSettings settings;
  settings.timing.bitUs = 0;
  settings.timing.timeoutUs = 300'000;
  settings.offerEveryUs = 0;
  return settings;
}

// The calculator on its own thread behind the GrayLink front, and the PC
// on the front's pseudo-terminal, made the machine in use.
struct GrayLinkRig {
  explicit GrayLinkRig(CalcSettings settings = QuickSettings())
      : lines(QuickCableUs), started(lines.start()), calc(lines, settings, HomeScreen()),
        calcThread([this] { calc.run(); }), pc(PcOn(lines)) {
    UseMachine(pc);
  }
  ~GrayLinkRig() {
    lines.stop();
    calcThread.join();
  }
  GrayLinkLines lines;
  std::string started;  // why the front could not start; empty when it did
  Calculator calc;
  std::thread calcThread;
  HostMachine pc;
};

// The next `count` bytes the PC's cable gets, each within a second.
std::vector<std::uint8_t> PcReceives(HostMachine& pc, std::size_t count) {
  std::vector<std::uint8_t> got;
  std::uint8_t byte = 0;
  while (got.size() < count && pc.receiveCableByte(Com1, byte, 1000) == CableByte::Done) got.push_back(byte);
  return got;
}

// A key that aborts a send must also keep what the PC's tty and the cable
// still hold from the calculator, or it stores the variable the user saw
// aborted.
TEST(CalcBehindGrayLink, AnAbortedSendDropsWhatTheCableHadNotSentYet) {
  GrayLinkRig rig;
  ASSERT_EQ(rig.started, "");

  // A string of 1000 characters: about a second on the cable.
  CalcBytes text = {0xE8, 0x03};
  text.resize(2 + 1000, 'x');
  const CalcVariable big = MakeVariable(0x0C, "LONG", text);
  SendPacket(*MakePacket(Command::VariableHeader, big.header));
  std::unique_ptr<LinkPacket> ack = ReceivePacket();
  std::unique_ptr<LinkPacket> cts = ReceivePacket();
  ASSERT_TRUE(ack && cts);
  ASSERT_EQ(cts->commandId, Command::ClearToSend);
  SendReply(Command::Acknowledge);
  PushKey('x');
  SendPacket(*MakePacket(Command::DataPacket, big.data));
  // The key ends the send, or the wait for the answer after it.
  if (LinkAbort == 0) {
    EXPECT_FALSE(ReceivePacket());
  }
  EXPECT_FALSE(KeyQueued()) << "no abort";

  auto failedOrStored = [&] {
    for (const CalcEvent& e : rig.calc.events())
      if (e.kind == CalcEvent::Kind::Failed || e.kind == CalcEvent::Kind::Received) return true;
    return false;
  };
  EXPECT_TRUE(Eventually(failedOrStored));
  for (const CalcVariable& v : rig.calc.memory()) EXPECT_NE(v.name(), "LONG");
}

// The calculator's SEND pressed just before Recieve: its header is already
// in the cable when the command starts, and the calculator still waits for
// the answer, so the command takes it.
TEST(CalcBehindGrayLink, AHeaderThatCameJustBeforeTheCommandIsTheCommands) {
  CalcSettings settings;
  settings.timing.bitUs = 0;
  GrayLinkRig rig(settings);
  ASSERT_EQ(rig.started, "");
  ASSERT_EQ(rig.pc.openPort(Com1), "");

  const int before = ClockReadings;
  rig.calc.pressSend(JobOf({MakeVariable(0x00, "X", CalcBytes(10, 0))}));
  EXPECT_TRUE(Eventually([&] { return ClockReadings > before; })) << "no byte came";
  ASSERT_TRUE(LinkPortReady());
  std::unique_ptr<LinkPacket> header = ReceivePacket();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->commandId, Command::VariableHeader);
}

// The calculator hangs halfway through a byte it sends: the cable passes on
// the whole bytes only, and once it has given up, the next transfer starts
// on a byte of its own instead of after the four stale bits.
TEST(CalcBehindGrayLink, AStallHoldsWholeBytesAndTheNextTransferStartsClean) {
  GrayLinkRig rig;
  ASSERT_EQ(rig.started, "");
  ASSERT_EQ(rig.pc.openPort(Com1), "");

  const SendJob job = JobOf({MakeVariable(0x00, "X", CalcBytes(10, 0))});
  const std::vector<std::uint8_t> header = {0x85, 0x06, 0x05, 0x00};
  rig.calc.stallAfterBits(36);
  rig.calc.pressSend(job);
  EXPECT_EQ(PcReceives(rig.pc, 4), header);
  std::uint8_t byte = 0;
  // Long enough for the cable to give up on the hung calculator.
  EXPECT_EQ(rig.pc.receiveCableByte(Com1, byte, int(5 * QuickCableUs / 1000)), CableByte::Waiting);
  rig.calc.resume();
  rig.calc.pressSend(job);
  EXPECT_EQ(PcReceives(rig.pc, 4), header);
}

// Bytes for a calculator that is off fill the cable's queue, and then the
// PC's tty stops taking more (a send waits, and its time-out can end it);
// the queue is dropped when the cable gives up. Switched on, the calculator
// takes none of them: the PC's next request is the first thing it sees.
TEST(CalcBehindGrayLink, ACalculatorThatIsOffHoldsThePcBackAndTakesNothing) {
  GrayLinkRig rig;
  ASSERT_EQ(rig.started, "");
  HostMachine& pc = rig.pc;
  ASSERT_EQ(pc.openPort(Com1), "");
  rig.calc.powerOff();
  ASSERT_TRUE(Eventually([&] { return rig.calc.status().starts_with("off"); }));

  int taken = 0;
  while (taken < 1000 && pc.sendCableByte(Com1, 0x55, 20) == CableByte::Done) ++taken;
  EXPECT_LT(taken, 100) << "the cable took every byte";
  EXPECT_EQ(pc.sendCableByte(Com1, 0x55, int(5 * QuickCableUs / 1000)), CableByte::Waiting)
      << "taken after the cable gave up";
  pc.discardCableQueues(Com1);

  const std::size_t eventsBefore = rig.calc.events().size();
  rig.calc.powerOn();
  for (std::uint8_t b : {0x05, 0x6D, 0x00, 0x00}) EXPECT_EQ(pc.sendCableByte(Com1, b, 1000), CableByte::Done);
  EXPECT_EQ(PcReceives(pc, 4), (std::vector<std::uint8_t>{0x85, 0x56, 0x00, 0x00}));
  // The screen (its header, 1024 bytes and the checksum), acknowledged.
  EXPECT_EQ(PcReceives(pc, 1030).size(), 1030u);
  for (std::uint8_t b : {0x05, 0x56, 0x00, 0x00}) EXPECT_EQ(pc.sendCableByte(Com1, b, 1000), CableByte::Done);
  ASSERT_TRUE(Eventually([&] { return rig.calc.events().size() > eventsBefore; }));
  const CalcEvent first = rig.calc.events()[eventsBefore];
  EXPECT_EQ(first.kind, CalcEvent::Kind::ScreenSent) << first.text;
}
}  // namespace
