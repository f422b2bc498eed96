// The virtual TI-85 behind its GrayLink front (a pseudo-terminal, in real
// time) and the program's own GrayLink code on the other side of it.
#include <gtest/gtest.h>

#include <atomic>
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

// A data packet is handed to the tty at once, and its UART sends about a
// byte a millisecond: a key that aborts the send while the PC waits for the
// calculator's answer must keep the bytes still queued from the calculator,
// or it stores the variable the user saw aborted.
TEST(CalcBehindGrayLink, AnAbortedSendDropsWhatTheCableHadNotSentYet) {
  GrayLinkLines lines;
  ASSERT_EQ(lines.start(), "");
  CalcSettings settings;
  settings.timing.bitUs = 0;
  settings.timing.timeoutUs = 300'000;
  settings.offerEveryUs = 0;
  Calculator calc(lines, settings, HomeScreen());
  std::thread calcThread([&] { calc.run(); });
  HostMachine pc = PcOn(lines);
  UseMachine(pc);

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
    for (const CalcEvent& e : calc.events())
      if (e.kind == CalcEvent::Kind::Failed || e.kind == CalcEvent::Kind::Received) return true;
    return false;
  };
  EXPECT_TRUE(Eventually(failedOrStored));
  for (const CalcVariable& v : calc.memory()) EXPECT_NE(v.name(), "LONG");
  lines.stop();
  calcThread.join();
}

// The calculator's SEND pressed just before Recieve: its header is already
// in the cable when the command starts, and the calculator still waits for
// the answer, so the command takes it.
TEST(CalcBehindGrayLink, AHeaderThatCameJustBeforeTheCommandIsTheCommands) {
  GrayLinkLines lines;
  ASSERT_EQ(lines.start(), "");
  CalcSettings settings;
  settings.timing.bitUs = 0;
  Calculator calc(lines, settings, HomeScreen());
  std::thread calcThread([&] { calc.run(); });
  HostMachine pc = PcOn(lines);
  UseMachine(pc);
  ASSERT_EQ(pc.openPort(Com1), "");

  const int before = ClockReadings;
  calc.pressSend(JobOf({MakeVariable(0x00, "X", CalcBytes(10, 0))}));
  EXPECT_TRUE(Eventually([&] { return ClockReadings > before; })) << "no byte came";
  ASSERT_TRUE(LinkPortReady());
  std::unique_ptr<LinkPacket> header = ReceivePacket();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->commandId, Command::VariableHeader);
  lines.stop();
  calcThread.join();
}
}  // namespace
