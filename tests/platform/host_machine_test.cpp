// The host machine's ports: register mapping of LPT and COM slots onto the
// virtual link with a far end in a thread, for every transport; connecting
// later and again; devices that fail to open; the BIOS table; keys, cursor,
// frame buffer and palette; the exit on a malformed port map.
#include "platform/host_machine.h"
#include "platform/link_settings.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>

#include "platform/input.h"
#include "platform/virtual_link.h"
#include "tests/platform/machine_fixtures.h"

namespace {
using namespace LinkLine;

std::vector<PortSlot> OneSlot(SlotKind kind, std::string device, std::uint16_t base) {
  return {PortSlot{kind, 1, std::move(device), base}};
}

struct Transport {
  const char* name;
  // The PC's DEVICE text and the far end's address, for a temp dir and a free port.
  std::function<std::string(const TempDir&, std::uint16_t)> pcDevice;
  std::function<VirtualLinkAddress(const TempDir&, std::uint16_t)> farAddress;
  bool pcListens;
};

const Transport Transports[] = {
    {"UnixConnect", [](const TempDir& d, std::uint16_t) { return "virtual:" + d / "calc"; },
     [](const TempDir& d, std::uint16_t) { return VirtualLinkAddress::UnixListen(d / "calc"); }, false},
    {"UnixListen", [](const TempDir& d, std::uint16_t) { return "virtual-listen:" + d / "pc"; },
     [](const TempDir& d, std::uint16_t) { return VirtualLinkAddress::UnixConnect(d / "pc"); }, true},
    {"TcpConnect", [](const TempDir&, std::uint16_t p) { return "tcp:127.0.0.1:" + std::to_string(p); },
     [](const TempDir&, std::uint16_t p) { return VirtualLinkAddress::TcpListen(p); }, false},
    {"TcpListen", [](const TempDir&, std::uint16_t p) { return "tcp-listen:" + std::to_string(p); },
     [](const TempDir&, std::uint16_t p) { return VirtualLinkAddress::TcpConnect("localhost", p); }, true},
};

// Each transport with an LPT slot (data 0x378, status 0x379) and a COM slot
// (modem control 0x3fc, modem status 0x3fe).
class TransportTest : public ::testing::TestWithParam<std::tuple<Transport, SlotKind>> {};

TEST_P(TransportTest, RegistersShowTheWiredAndOfBothEnds) {
  const auto& [transport, kind] = GetParam();
  const std::uint16_t base = kind == SlotKind::Parallel ? 0x378 : 0x3f8;
  const std::uint16_t drive = std::uint16_t(base + DriveRegister(kind));
  const std::uint16_t statusPort = std::uint16_t(base + StatusRegister(kind));
  TempDir dir;
  std::uint16_t port = FreeTcpPort();
  HostMachine pc(OneSlot(kind, transport.pcDevice(dir, port), base));
  if (transport.pcListens) pc.portRead(statusPort);  // the first access opens the listening socket
  FarEndThread calc(transport.farAddress(dir, port));
  ASSERT_EQ(calc.error, "");
  auto status = [&](std::uint8_t want) { return Eventually([&] { return pc.portRead(statusPort) == want; }); };

  ASSERT_TRUE(Eventually([&] { pc.portRead(statusPort); return calc.connected(); }));
  pc.portWrite(drive, 0x02);  // pull A
  ASSERT_TRUE(Eventually([&] { return calc.pcDrive() == B; }));
  EXPECT_TRUE(status(0x10));
  calc.drive(A);  // the calculator pulls B
  EXPECT_TRUE(status(0x00));
  pc.portWrite(drive, 0xFF);  // PC releases both; B stays low by the far end
  EXPECT_TRUE(status(0x20));
  ASSERT_TRUE(Eventually([&] { return calc.pcDrive() == Both; }));
  calc.drive(Both);
  EXPECT_TRUE(status(0x30));
  EXPECT_EQ(pc.takePortError(base), "");
}

INSTANTIATE_TEST_SUITE_P(AllTransports, TransportTest,
                         ::testing::Combine(::testing::ValuesIn(Transports),
                                            ::testing::Values(SlotKind::Parallel, SlotKind::Serial)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == SlotKind::Parallel ? "Lpt" : "Com");
                         });

TEST(HostMachineTest, ComRegistersUseModemControlAndModemStatus) {
  TempDir dir;
  FarEndThread calc(VirtualLinkAddress::UnixListen(dir / "calc"));
  HostMachine pc(OneSlot(SlotKind::Serial, "virtual:" + dir / "calc", 0x2f8));
  ASSERT_TRUE(Eventually([&] { pc.portRead(0x2fe); return calc.connected(); }));

  pc.portWrite(0x2fc, 0x01);  // DTR releases A, RTS pulls B
  ASSERT_TRUE(Eventually([&] { return calc.pcDrive() == A; }));
  EXPECT_TRUE(Eventually([&] { return pc.portRead(0x2fe) == 0x20; }));
  calc.drive(B);
  EXPECT_TRUE(Eventually([&] { return pc.portRead(0x2fe) == 0x00; }));
  // The LPT registers' places mean nothing on a COM slot.
  pc.portWrite(0x2f8, 0x03);
  EXPECT_EQ(pc.portRead(0x2f9), 0xFF);
  EXPECT_EQ(calc.pcDrive(), A);
}

TEST(HostMachineTest, ConnectsWhenTheFarEndComesAndAgainAfterItLeaves) {
  TempDir dir;
  HostMachine pc(OneSlot(SlotKind::Parallel, "virtual:" + dir / "calc", 0x378));
  pc.portWrite(0x378, 0x01);  // nobody there: the lines show only the PC's own pulls
  EXPECT_EQ(pc.portRead(0x379), 0x20);
  EXPECT_EQ(pc.takePortError(0x379), "");
  for (int round = 0; round < 2; ++round) {
    FarEndThread calc(VirtualLinkAddress::UnixListen(dir / "calc"));
    ASSERT_TRUE(Eventually([&] { pc.portRead(0x379); return calc.connected(); })) << round;
    // The PC's drive goes out on connecting.
    EXPECT_TRUE(Eventually([&] { return calc.pcDrive() == A; }));
    calc.drive(0);
    EXPECT_TRUE(Eventually([&] { return pc.portRead(0x379) == 0x00; }));
  }
  // The far end left while pulling both lines: they are released.
  EXPECT_TRUE(Eventually([&] { return pc.portRead(0x379) == 0x20; }));
}

TEST(HostMachineTest, OneStatusReadSeesALineReleasedAndAtOncePulledAgain) {
  TempDir dir;
  VirtualLink calc(VirtualLinkAddress::UnixListen(dir / "calc"));
  ASSERT_EQ(calc.start(), "");
  HostMachine pc(OneSlot(SlotKind::Parallel, "virtual:" + dir / "calc", 0x378));
  pc.portRead(0x379);
  ASSERT_TRUE(calc.waitConnected(10000));
  calc.drive(B);
  ASSERT_TRUE(Eventually([&] { return pc.portRead(0x379) == 0x10; }));

  calc.drive(Both);  // release A and pull it again before the PC looks
  calc.drive(B);
  EXPECT_EQ(pc.portRead(0x379), 0x30);
  EXPECT_EQ(pc.portRead(0x379), 0x10);
}

TEST(HostMachineTest, ADeviceThatCannotOpenReadsAsAnEmptyCableAndSaysWhyOnce) {
  TempDir dir;
  HostMachine pc({
      {SlotKind::Parallel, 1, "/nonexistent/parport0", 0x378},
      {SlotKind::Serial, 1, "/nonexistent/ttyUSB9", 0x3f8},
      {SlotKind::Parallel, 2, "virtual-listen:" + dir / "missing/pc.sock", 0x278},
  });
  EXPECT_EQ(pc.takePortError(0x378), "");  // nothing opened yet
  pc.portWrite(0x378, 0x02);
  EXPECT_EQ(pc.portRead(0x379), 0x10);
  const std::string missing = ": No such file or directory. Check that the cable's port or adapter is there and "
                              "the device name is right.";
  EXPECT_EQ(pc.takePortError(0x379), "Cannot open /nonexistent/parport0" + missing);
  EXPECT_EQ(pc.takePortError(0x378), "");

  EXPECT_EQ(pc.portRead(0x3fe), 0x30);
  EXPECT_EQ(pc.takePortError(0x3fe), "Cannot open /nonexistent/ttyUSB9" + missing);

  EXPECT_EQ(pc.portRead(0x279), 0x30);
  EXPECT_EQ(pc.takePortError(0x27a), "Cannot listen on " + dir / "missing/pc.sock" +
                                          ": No such file or directory. Make the folder first, or choose another path.");
}

// Every device error says which device, why, and then what to do, so that
// the advice is what a box cut short would lose, never the device or the
// reason. A long stable adapter name keeps all three.
TEST(HostMachineTest, DeviceErrorsNameTheDeviceTheReasonAndWhatToDo) {
  const std::string adapter = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  const std::pair<std::string, std::string> cases[] = {
      {OpenFailure(adapter, EACCES, "dialout"),
       "Cannot open " + adapter + ": Permission denied. Add your user to the group dialout."},
      {OpenFailure("/dev/parport0", EBUSY, "lp"),
       "Cannot open /dev/parport0: Device or resource busy. Another program is using it: close that program."},
      {OpenFailure("/dev/ttyUSB0", ENODEV, "dialout"),
       "Cannot open /dev/ttyUSB0: No such device. Check that the cable's port or adapter is there and the device "
       "name is right."},
      {OpenFailure("/dev/ttyUSB0", EIO, "dialout"),
       "Cannot open /dev/ttyUSB0: Input/output error. Check the cable's port or adapter, then try again."},
  };
  for (const auto& [message, expected] : cases) EXPECT_EQ(message, expected);
}

TEST(HostMachineTest, BiosTableHoldsTheSlotBasesAndUnownedPortsReadFF) {
  HostMachine pc({{SlotKind::Parallel, 2, "virtual:/nonexistent/a", 0x278},
                  {SlotKind::Serial, 1, "virtual:/nonexistent/b", 0x3f8},
                  {SlotKind::Serial, 4, "virtual:/nonexistent/c", 0x2e8}});
  const std::pair<std::uint32_t, std::uint16_t> words[] = {
      {0x400, 0x3f8}, {0x402, 0}, {0x406, 0x2e8}, {0x408, 0}, {0x40A, 0x278}, {0x40E, 0}, {0x410, 0}};
  for (auto [address, word] : words) EXPECT_EQ(pc.readBiosWord(address), word) << std::hex << address;
  pc.portWrite(0x100, 0x00);
  EXPECT_EQ(pc.portRead(0x100), 0xFF);
  EXPECT_EQ(pc.portRead(0x377), 0xFF);
}

// A new port map while the program runs: a slot that stays exactly as it
// was keeps its open device (a virtual TI-85 stays linked); the others
// close now, and the BIOS table is the new map's.
TEST(HostMachineTest, ANewPortMapKeepsTheDevicesOfSlotsThatStayAndClosesTheRest) {
  std::vector<std::string> log;
  struct Logged : UnpluggedCable {
    Logged(SlotKind kind, std::string name, std::vector<std::string>& log)
        : UnpluggedCable(kind), name(std::move(name)), log(log) {}
    ~Logged() override { log.push_back("close " + name); }
    std::string open() override {
      log.push_back("open " + name);
      return {};
    }
    std::string name;
    std::vector<std::string>& log;
  };
  HostMachine pc({{SlotKind::Parallel, 1, "a", 0x378}, {SlotKind::Serial, 1, "b", 0x3f8}},
                 [&](const PortSlot& slot) { return std::make_unique<Logged>(slot.kind, slot.device, log); });
  pc.portRead(0x379);
  pc.portRead(0x3fe);
  pc.replacePorts({{SlotKind::Parallel, 1, "a", 0x378}, {SlotKind::Serial, 2, "c", 0x2f8}});
  EXPECT_EQ(log, (std::vector<std::string>{"open a", "open b", "close b"}));
  EXPECT_EQ(pc.readBiosWord(BiosComTable), 0);
  EXPECT_EQ(pc.readBiosWord(BiosComTable + 2), 0x2f8);
  EXPECT_EQ(pc.readBiosWord(BiosLptTable), 0x378);
  EXPECT_EQ(pc.portRead(0x3fe), 0xFF);  // nobody owns COM1's registers now
  pc.portRead(0x2fe);
  pc.portRead(0x379);
  EXPECT_EQ(log.back(), "open c");

  // Closing one slot's device: the next access opens it again.
  log.clear();
  pc.closePort(0x378);
  pc.portRead(0x379);
  EXPECT_EQ(log, (std::vector<std::string>{"close a", "open a"}));
}

TEST(HostMachineTest, KeysCursorAndFrameBuffer) {
  HostMachine pc({});
  ClearInput();
  EXPECT_FALSE(pc.keyWaiting());
  PushInput({InputEvent::Resize, 0, {}});
  PushKey('a');
  PushKey(Key::F1);
  EXPECT_TRUE(pc.keyWaiting());
  EXPECT_EQ(pc.readKey(), 'a');
  EXPECT_EQ(pc.readKey(), Key::F1);
  // The resize event ahead of the keys is still queued.
  auto left = TakeInput();
  ASSERT_TRUE(left);
  EXPECT_EQ(left->kind, InputEvent::Resize);
  EXPECT_FALSE(TakeInput());

  std::pair<int, int> cursor{-1, -1};
  SetTextCursorHandler([&](int column, int row) { cursor = {column, row}; });
  pc.setTextCursor(0, 26);
  EXPECT_EQ(cursor, std::make_pair(0, 26));
  SetTextCursorHandler({});

  pc.setVideoMode(0x13);
  pc.putFramePixel(319, 199, 15);
  pc.putFramePixel(320, 0, 15);
  EXPECT_EQ(HostFrameBuffer().mode, 0x13);
  EXPECT_EQ(HostFrameBuffer().at(319, 199), 15);
  pc.setVideoMode(0x03);
  EXPECT_EQ(HostFrameBuffer().at(319, 199), 0);
}

// Idle waits on hardware nap 50 us; the default 50 us timer slack would
// double that before the first packet's pause ever ran.
TEST(HostMachineTest, NapsOfThisThreadAreNotStretched) {
  std::thread([] {
    ASSERT_EQ(::prctl(PR_SET_TIMERSLACK, 50000UL, 0UL, 0UL, 0UL), 0);  // the kernel's default
    HostMachine pc({});
    EXPECT_EQ(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
  }).join();
}

TEST(HostMachineTest, DefaultPaletteIsTheMode13BiosPalette) {
  const auto& palette = DefaultVgaPalette();
  struct Entry {
    int index;
    Rgb rgb;
  };
  const Entry entries[] = {
      {0, {0, 0, 0}},        {1, {0, 0, 170}},      {6, {170, 85, 0}},     {7, {170, 170, 170}},
      {8, {85, 85, 85}},     {14, {255, 255, 85}},  {15, {255, 255, 255}}, {16, {0, 0, 0}},
      {23, {97, 97, 97}},    {31, {255, 255, 255}}, {32, {0, 0, 255}},     {36, {255, 0, 255}},
      {40, {255, 0, 0}},     {44, {255, 255, 0}},   {48, {0, 255, 0}},     {52, {0, 255, 255}},
      {56, {125, 125, 255}}, {80, {182, 182, 255}}, {104, {0, 0, 113}},    {128, {56, 56, 113}},
      {176, {0, 0, 65}},     {224, {44, 44, 65}},    {247, {44, 48, 65}},   {248, {0, 0, 0}},      {255, {0, 0, 0}},
  };
  for (const Entry& e : entries) {
    const Rgb& got = palette[e.index];
    EXPECT_EQ(std::make_tuple(got.red, got.green, got.blue), std::make_tuple(e.rgb.red, e.rgb.green, e.rgb.blue))
        << "index " << e.index;
  }
}

TEST(HostMachineDeathTest, AMalformedPortMapExitsWithCode2AndOneLine) {
  EXPECT_EXIT(
      {
        ::setenv("TESSARO_PORTS", "LPT1=/dev/parport0,LPT9=virtual:/tmp/x", 1);
        StartLinkSettings("tessaro", {});
      },
      ::testing::ExitedWithCode(2), "^tessaro: TESSARO_PORTS entry \"LPT9=virtual:/tmp/x\": [^\n]*\n$");
}
}  // namespace
