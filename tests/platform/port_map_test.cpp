// TESSARO_PORTS parsing and hardware discovery, against fake /dev, /sys and
// /proc trees.
#include "platform/port_map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "platform/system_console.h"
#include "tests/platform/machine_fixtures.h"

namespace {
using enum SlotKind;

// A system with real bases reported for parport0 (0x3bc), ttyS1 (0x2e8)
// and ttyS2 (0x3f8).
class PortMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.write("proc/sys/dev/parport/parport0/base-addr", "956\t1980\n");
    root.write("sys/class/tty/ttyS1/port", "0x2E8\n");
    root.write("sys/class/tty/ttyS2/port", "0x3F8\n");
  }
  TempDir root;
};

struct GoodCase {
  const char* text;
  std::vector<PortSlot> slots;
};

TEST_F(PortMapTest, ParsesWellFormedValues) {
  const GoodCase cases[] = {
      {"", {}},
      {"LPT1=virtual:/tmp/ti85.sock", {{Parallel, 1, "virtual:/tmp/ti85.sock", 0x378}}},
      {"com1=/dev/ttyUSB0,Lpt2=/dev/parport0",
       {{Serial, 1, "/dev/ttyUSB0", 0x3f8}, {Parallel, 2, "/dev/parport0", 0x3bc}}},
      {"COM3=/dev/ttyS1", {{Serial, 3, "/dev/ttyS1", 0x2e8}}},
      {"COM2=/dev/ttyS7", {{Serial, 2, "/dev/ttyS7", 0x2f8}}},  // no sysfs port: classic
      {"LPT3=/dev/parport1", {{Parallel, 3, "/dev/parport1", 0x3bc}}},
      {"LPT1=/dev/parport0@0x278", {{Parallel, 1, "/dev/parport0", 0x278}}},
      {"LPT4=io:0x278", {{Parallel, 4, "io:0x278", 0x278}}},
      {"LPT2=io:0x378@0x3BC", {{Parallel, 2, "io:0x378", 0x3bc}}},
      {"COM4=tcp:localhost:8585,LPT4=tcp-listen:9000@0x300",
       {{Serial, 4, "tcp:localhost:8585", 0x2e8}, {Parallel, 4, "tcp-listen:9000", 0x300}}},
      {"LPT1=virtual-listen:/tmp/a@b.sock@0x3bc", {{Parallel, 1, "virtual-listen:/tmp/a@b.sock", 0x3bc}}},
      {"COM1=tcp:[::1]:85", {{Serial, 1, "tcp:[::1]:85", 0x3f8}}},
      // Byte cables take the slot's classic base, even on a ttyS that sysfs knows.
      {"COM3=graylink:/dev/ttyS1,COM1=silverlink", {{Serial, 3, "graylink:/dev/ttyS1", 0x3e8}, {Serial, 1, "silverlink", 0x3f8}}},
      {"com2=silverlink:3-12@0x300", {{Serial, 2, "silverlink:3-12", 0x300}}},
      // A default base already taken gives way to the first free classic
      // base of its kind, else of the other kind; a written-out one stays.
      {"COM1=/dev/ttyUSB0,COM2=/dev/ttyS2", {{Serial, 1, "/dev/ttyUSB0", 0x3f8}, {Serial, 2, "/dev/ttyS2", 0x2f8}}},
      {"LPT1=/dev/a,COM1=/dev/b@0x37c", {{Parallel, 1, "/dev/a", 0x278}, {Serial, 1, "/dev/b", 0x37c}}},
      {"LPT1=io:0x3f8,COM1=/dev/ttyUSB0", {{Parallel, 1, "io:0x3f8", 0x3f8}, {Serial, 1, "/dev/ttyUSB0", 0x2f8}}},
      {"LPT1=/dev/a@0x3f8,LPT2=/dev/b@0x2f8,LPT3=/dev/c@0x3e8,LPT4=/dev/d@0x2ec,COM1=/dev/e",
       {{Parallel, 1, "/dev/a", 0x3f8},
        {Parallel, 2, "/dev/b", 0x2f8},
        {Parallel, 3, "/dev/c", 0x3e8},
        {Parallel, 4, "/dev/d", 0x2ec},
        {Serial, 1, "/dev/e", 0x378}}},
  };
  for (const GoodCase& c : cases) {
    std::string error;
    auto slots = ParsePortMap(c.text, root.path, error);
    ASSERT_TRUE(slots) << c.text << ": " << error;
    EXPECT_EQ(*slots, c.slots) << c.text;
    // Written out again (as the settings file is), the map reads back the
    // same: a base that is not the device's own default is written out.
    const std::string again = PortMapText(*slots, root.path);
    auto reread = ParsePortMap(again, root.path, error);
    ASSERT_TRUE(reread) << again << ": " << error;
    EXPECT_EQ(*reread, c.slots) << c.text << " written as " << again;
  }
}

TEST_F(PortMapTest, RejectsMalformedValuesNamingTheEntry) {
  const std::string longPath(120, 'x');
  const std::pair<std::string, std::string> cases[] = {
      // {value, the entry the message must quote (or the empty one's number)}
      {"LPT5=virtual:/x", "LPT5=virtual:/x"},
      {"PRN=/dev/parport0", "PRN=/dev/parport0"},
      {"COM=/dev/ttyS0", "COM=/dev/ttyS0"},
      {"LPT1", "LPT1"},
      {"LPT1=", "LPT1="},
      {"LPT1=/dev/x@378", "LPT1=/dev/x@378"},
      {"LPT1=/dev/x@0x", "LPT1=/dev/x@0x"},
      {"LPT1=/dev/x@0x10000", "LPT1=/dev/x@0x10000"},
      {"LPT1=/dev/x@0xfffc", "LPT1=/dev/x@0xfffc"},
      {"LPT1=/dev/x@0x0", "LPT1=/dev/x@0x0"},
      {"LPT1=/dev/x@", "LPT1=/dev/x@"},
      {"LPT1=dev/parport0", "LPT1=dev/parport0"},
      {"LPT1=io:378", "LPT1=io:378"},
      {"LPT1=io:0x0", "LPT1=io:0x0"},
      {"LPT1=serial:/dev/x", "LPT1=serial:/dev/x"},
      {"LPT1=virtual:", "LPT1=virtual:"},
      {"LPT1=virtual-listen:", "LPT1=virtual-listen:"},
      {"LPT1=virtual:/tmp/" + longPath, "LPT1=virtual:/tmp/" + longPath},
      {"LPT1=tcp:localhost", "LPT1=tcp:localhost"},
      {"LPT1=tcp::80", "LPT1=tcp::80"},
      {"LPT1=tcp:host:0", "LPT1=tcp:host:0"},
      {"LPT1=tcp:host:65536", "LPT1=tcp:host:65536"},
      {"LPT1=tcp-listen:http", "LPT1=tcp-listen:http"},
      {"LPT1=graylink:/dev/ttyUSB0", "LPT1=graylink:/dev/ttyUSB0"},  // byte cables: COM slots only
      {"LPT2=silverlink", "LPT2=silverlink"},
      {"COM1=graylink:", "COM1=graylink:"},
      {"COM1=graylink:ttyUSB0", "COM1=graylink:ttyUSB0"},
      {"COM1=silverlink:", "COM1=silverlink:"},
      {"COM1=silverlink:1", "COM1=silverlink:1"},
      {"COM1=silverlink:0-4", "COM1=silverlink:0-4"},
      {"COM1=silverlink:1-x", "COM1=silverlink:1-x"},
      {"COM1=silverlink:-1-4", "COM1=silverlink:-1-4"},
      {"COM1=silverlinks", "COM1=silverlinks"},
      // Control characters are quoted, so the message stays one line of text.
      {"L\nPT1", "L\\x0aPT1"},
      {"LPT1=/dev/x\x1b[2J@0x", "LPT1=/dev/x\\x1b[2J@0x"},
      {"LPT1=/dev/parport0,", "entry 2 is empty"},
      {",LPT1=/dev/parport0", "entry 1 is empty"},
      {"LPT1=/dev/a,,COM1=/dev/b", "entry 2 is empty"},
      {"LPT1=/dev/a,lpt1=/dev/b", "lpt1=/dev/b"},
      // Bases written out must not share a register (a slot owns base to base + 7).
      {"LPT1=/dev/a@0x378,COM1=/dev/b@0x378", "COM1=/dev/b@0x378"},
      {"LPT1=/dev/a@0x378,COM1=/dev/b@0x374", "COM1=/dev/b@0x374"},
      {"COM1=/dev/b@0x37f,LPT1=/dev/a@0x378", "LPT1=/dev/a@0x378"},
  };
  for (const auto& [text, entry] : cases) {
    std::string error;
    EXPECT_FALSE(ParsePortMap(text, root.path, error)) << text;
    std::string named = entry.starts_with("entry ") ? entry : "\"" + entry + "\"";
    EXPECT_NE(error.find(named), std::string::npos) << text << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// A PC with two parallel ports, four ttyS of which one has no UART and two
// are consoles, two USB serial adapters and one ACM modem.
TEST(PortDiscoveryTest, FindsPortsInOrderSkippingConsolesAndEmptyUarts) {
  TempDir root;
  root.write("dev/parport0");
  root.write("dev/parport2");
  root.write("proc/sys/dev/parport/parport0/base-addr", "888\t1912\n");
  for (int n = 0; n < 4; ++n) root.write("dev/ttyS" + std::to_string(n));
  root.write("sys/class/tty/ttyS0/type", "4\n");
  root.write("sys/class/tty/ttyS0/port", "0x3F8\n");
  root.write("sys/class/tty/ttyS1/type", "4\n");
  root.write("sys/class/tty/ttyS1/port", "0x2F8\n");
  root.write("sys/class/tty/ttyS2/type", "0\n");
  root.write("sys/class/tty/ttyS3/type", "4\n");
  root.write("sys/class/tty/ttyS3/port", "0x3E8\n");
  root.write("sys/class/tty/ttyS5/type", "4\n");  // no /dev node: not there
  root.write("proc/consoles", "ttyS0                -W- (EC p a)    4:64\n");
  root.write("proc/cmdline", "BOOT_IMAGE=/vmlinuz quiet console=ttyS3,115200n8 console=tty0\n");
  root.write("dev/ttyUSB10");
  root.write("dev/ttyUSB2");
  root.write("dev/ttyACM0");
  root.write("dev/ttyUSBfoo");

  // The devices as the settings dialog lists them, with what each is; the
  // consoles and a ttyS without a UART never.
  const std::vector<FoundDevice> devices = {
      {Parallel, "/dev/parport0", "parallel port"}, {Parallel, "/dev/parport2", "parallel port"},
      {Serial, "/dev/ttyS1", "serial port"},         {Serial, "/dev/ttyUSB2", "USB serial"},
      {Serial, "/dev/ttyUSB10", "USB serial"},       {Serial, "/dev/ttyACM0", "USB serial"},
  };
  EXPECT_EQ(FindLinkDevices(root.path), devices);

  // ttyUSB2 cannot take COM2's classic base (ttyS1 holds it): it gets the
  // first classic base that is free.
  std::vector<PortSlot> expected = {
      {Parallel, 1, "/dev/parport0", 0x378}, {Parallel, 2, "/dev/parport2", 0x278},
      {Serial, 1, "/dev/ttyS1", 0x2f8},      {Serial, 2, "/dev/ttyUSB2", 0x3f8},
      {Serial, 3, "/dev/ttyUSB10", 0x3e8},   {Serial, 4, "/dev/ttyACM0", 0x2e8},
  };
  EXPECT_EQ(DiscoverPorts(root.path), expected);
}

// SilverLinks (0451:e001, as sysfs lists USB devices) fill the COM slots
// left after the serial devices, in bus and device order; other TI devices
// (a SilverLink in boot mode, a calculator with its own USB port) do not.
TEST(PortDiscoveryTest, AddsPluggedSilverLinksAfterTheSerialDevices) {
  TempDir root;
  root.write("dev/ttyUSB0");
  auto usb = [&](const std::string& name, const char* product, const char* bus, const char* device) {
    root.write("sys/bus/usb/devices/" + name + "/idVendor", "0451\n");
    root.write("sys/bus/usb/devices/" + name + "/idProduct", std::string(product) + "\n");
    root.write("sys/bus/usb/devices/" + name + "/busnum", std::string(bus) + "\n");
    root.write("sys/bus/usb/devices/" + name + "/devnum", std::string(device) + "\n");
  };
  usb("3-1", "e001", "3", "7");
  usb("1-2", "e001", "1", "12");
  usb("1-3", "3410", "1", "13");
  usb("1-4", "e003", "1", "14");
  root.write("sys/bus/usb/devices/1-0:1.0/idVendor", "0451\n");  // an interface: no numbers
  std::vector<PortSlot> expected = {
      {Serial, 1, "/dev/ttyUSB0", 0x3f8},
      {Serial, 2, "silverlink:1-12", 0x2f8},
      {Serial, 3, "silverlink:3-7", 0x3e8},
  };
  EXPECT_EQ(DiscoverPorts(root.path), expected);
}

TEST(PortDiscoveryTest, TakesFourOfEachKindAtMostAndNothingFromAnEmptyTree) {
  TempDir root;
  EXPECT_TRUE(DiscoverPorts(root.path).empty());
  for (int n = 0; n < 6; ++n) root.write("dev/ttyUSB" + std::to_string(n));
  for (int n = 0; n < 4; ++n) root.write("dev/parport" + std::to_string(n));
  root.write("dev/parport4");
  std::vector<PortSlot> found = DiscoverPorts(root.path);
  ASSERT_EQ(found.size(), 8u);
  EXPECT_EQ(found[3], (PortSlot{Parallel, 4, "/dev/parport3", 0x2bc}));
  EXPECT_EQ(found[7], (PortSlot{Serial, 4, "/dev/ttyUSB3", 0x2e8}));
}

// A tty named in TESSARO_PORTS is checked as well before it is opened.
TEST(PortDiscoveryTest, TellsASystemConsoleByNameOrThroughItsSymlink) {
  TempDir root;
  root.write("proc/consoles", "tty0                 -WU (EC p  )    4:1\nttyS0                -W- (EC p a)    4:64\n");
  root.write("proc/cmdline", "quiet console=ttyUSB1,115200\n");
  root.write("dev/ttyS0");
  root.write("dev/ttyS1");
  std::filesystem::create_directories(root / "dev/serial/by-id");
  std::filesystem::create_symlink("../../ttyS0", root / "dev/serial/by-id/usb-console");
  std::filesystem::create_symlink("../../ttyS1", root / "dev/serial/by-id/usb-cable");
  const std::pair<const char*, bool> cases[] = {
      {"/dev/ttyS0", true},          {"/dev/ttyUSB1", true},
      {"/dev/console", true},        {"/dev/serial/by-id/usb-console", true},
      {"/dev/ttyS1", false},         {"/dev/serial/by-id/usb-cable", false},
      {"/dev/ttyUSB0", false},
  };
  for (const auto& [device, console] : cases) EXPECT_EQ(IsSystemConsole(device, root.path), console) << device;
}

// Another node of a console's device, under any name, is the console too.
// The nodes are made in the test folder and only looked at, never opened.
TEST(PortDiscoveryTest, TellsASystemConsoleByItsDeviceNumber) {
  TempDir root;
  root.write("proc/consoles", "ttyS0                -W- (EC p a)    4:64\n");
  std::filesystem::create_directories(root / "dev");
  const std::tuple<const char*, unsigned, unsigned, bool> nodes[] = {
      {"/dev/cable", 4, 64, true},     // the console's own device
      {"/dev/terminal", 5, 1, true},   // /dev/console's
      {"/dev/ttyUSB0", 188, 0, false},  // another device
  };
  for (const auto& [name, major, minor, console] : nodes) {
    if (::mknod((root / std::string(name).substr(1)).c_str(), S_IFCHR | 0600, makedev(major, minor)) != 0)
      GTEST_SKIP() << "cannot make device nodes here: " << std::strerror(errno);
  }
  for (const auto& [name, major, minor, console] : nodes) EXPECT_EQ(IsSystemConsole(name, root.path), console) << name;
}

}  // namespace
