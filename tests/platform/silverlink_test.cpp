// The SilverLink's byte layer against a scripted USB transport: whole
// packets read through a buffer, empty and split reads, one byte per
// write, and what a halt, a time-out and an unplugged cable do.
#include <gtest/gtest.h>

#include <deque>

#include "platform/devices/silverlink_cable.h"

namespace {
using namespace std::chrono_literals;

// Runs the cable built by MakeSilverLinkCable against a fake USB transport, so no hardware is
// needed. A test queues steps in the fixture's script, calls the cable, and the transport answers
// each bulk transfer with the next step while recording sizes, bytes and call counts for the test
// to check. The script is shared by reference between the test and the transport inside the cable.
// Opening the cable consumes reads too, so a test that wants its data delivered queues it after
// open() or puts a time-out ahead of it.
struct Step {
  UsbStatus status = UsbStatus::Ok;
  // For a read, the data delivered, whatever the status. For a write only the count matters: {0}
  // means one byte was accepted, {} none.
  std::vector<std::uint8_t> bytes;
};

// What the USB side does, step by step; reads beyond the script time out
// with nothing, writes beyond it take the whole byte.
struct Script {
  std::vector<std::string> openResults;  // in turn; beyond them: success
  std::deque<Step> reads, writes;
  std::vector<std::size_t> readSizes;
  std::vector<std::vector<std::uint8_t>> written;
  int opens = 0, closes = 0, clears = 0;
};

class ScriptedUsb : public UsbTransport {
 public:
  explicit ScriptedUsb(Script& script) : s(script) {}
  std::string open(const std::optional<UsbAddress>&) override {
    ++s.opens;
    // The count is already raised, so the first open looks at index 0 and a reopen at index 1.
    std::size_t i = std::size_t(s.opens - 1);
    return i < s.openResults.size() ? s.openResults[i] : "";
  }
  void close() override { ++s.closes; }
  UsbResult bulkWrite(const std::uint8_t* data, std::size_t length, unsigned) override {
    // Recorded before the outcome is known, so an attempt that times out is listed as well.
    s.written.emplace_back(data, data + length);
    if (s.writes.empty()) return {UsbStatus::Ok, length};
    Step step = s.writes.front();
    s.writes.pop_front();
    return {step.status, step.bytes.size()};
  }
  UsbResult bulkRead(std::uint8_t* data, std::size_t length, unsigned) override {
    s.readSizes.push_back(length);
    if (s.reads.empty()) return {UsbStatus::Timeout, 0};
    Step step = s.reads.front();
    s.reads.pop_front();
    // The whole step is copied, so it must not hold more bytes than the cable asked for.
    std::copy(step.bytes.begin(), step.bytes.end(), data);
    return {step.status, step.bytes.size()};
  }
  void clearHalts() override { ++s.clears; }
  std::string where() const override { return "USB bus 1 device 4"; }

 private:
  Script& s;
};

struct SilverLinkTest : ::testing::Test {
  // Declared before the cable so that it is built first and destroyed last; the transport inside
  // the cable refers to it.
  Script script;
  std::unique_ptr<ByteCable> cable =
      MakeSilverLinkCable(SlotKind::Serial, std::nullopt, std::make_unique<ScriptedUsb>(script));

  // Waiting does not end the loop, because a quiet read may stand in the middle of a script; only
  // a failure or the twentieth call does.
  std::vector<std::uint8_t> receiveAll() {
    std::vector<std::uint8_t> got;
    std::uint8_t byte = 0;
    for (int i = 0; i < 20; ++i) {
      CableByte r = cable->receiveByte(byte, 0ms);
      if (r == CableByte::Done) got.push_back(byte);
      if (r == CableByte::Failed) break;
    }
    return got;
  }
};

TEST_F(SilverLinkTest, OpeningDrainsWhatTheCableHeldAndReadsAskForWholePackets) {
  // The drain takes the first three steps: an empty but successful read does not end it, the
  // time-out does. The fourth step is left for receiveAll().
  script.reads = {{UsbStatus::Ok, {0xff, 0x00}}, {UsbStatus::Ok, {}}, {UsbStatus::Timeout, {}},
                  {UsbStatus::Ok, {0x85, 0x56, 0x00, 0x00}}};
  ASSERT_EQ(cable->open(), "");
  EXPECT_EQ(script.reads.size(), 1u) << "the drain stops at the first quiet read";
  EXPECT_EQ(receiveAll(), (std::vector<std::uint8_t>{0x85, 0x56, 0x00, 0x00}));
  for (std::size_t size : script.readSizes) EXPECT_EQ(size % 32, 0u) << size;
  EXPECT_EQ(cable->takeMessage(), "");
}

// A header in pieces, an empty completion between them, and bytes that
// came with a time-out: all reach the PC, in order.
TEST_F(SilverLinkTest, SplitEmptyAndTimedOutReadsGiveEveryByteInOrder) {
  ASSERT_EQ(cable->open(), "");
  // Queued after open(), whose drain would otherwise swallow everything up to the first time-out,
  // 0x85 included.
  script.reads = {{UsbStatus::Ok, {0x85}},       {UsbStatus::Ok, {}},   {UsbStatus::Timeout, {}},
                  {UsbStatus::Ok, {0x15, 0x02}}, {UsbStatus::Ok, {0x00}},
                  {UsbStatus::Timeout, {7, 9}},  {UsbStatus::Ok, {16, 0}}};
  EXPECT_EQ(receiveAll(), (std::vector<std::uint8_t>{0x85, 0x15, 0x02, 0x00, 7, 9, 16, 0}));
  std::uint8_t byte = 0;
  EXPECT_EQ(cable->receiveByte(byte, 0ms), CableByte::Waiting);
}

TEST_F(SilverLinkTest, WritesOneByteAtATimeAndRetryAByteThatDidNotGoOut) {
  ASSERT_EQ(cable->open(), "");
  // Covers the first two sends; the third finds no step left and succeeds by default, so 0x09 is
  // written twice.
  script.writes = {{UsbStatus::Ok, {0}}, {UsbStatus::Timeout, {}}};
  EXPECT_EQ(cable->sendByte(0x05, 5ms), CableByte::Done);
  EXPECT_EQ(cable->sendByte(0x09, 5ms), CableByte::Waiting);
  EXPECT_EQ(cable->sendByte(0x09, 5ms), CableByte::Done);
  EXPECT_EQ(script.written, (std::vector<std::vector<std::uint8_t>>{{0x05}, {0x09}, {0x09}}));
}

// After a failure the cable is opened again for the next transfer: a halt
// is cleared and only a new open makes the cable usable again.
TEST_F(SilverLinkTest, FailuresEndTheTransferWithAMessageAndTheNextOneReopens) {
  struct Case {
    Step step;
    bool onWrite;
    std::string message;
  };
  const Case cases[] = {
      {{UsbStatus::Stall, {}}, false,
       "The transfer stopped: the SilverLink (USB bus 1 device 4) halted it. The cable has been reset: try again."},
      {{UsbStatus::Stall, {}}, true,
       "The transfer stopped: the SilverLink (USB bus 1 device 4) halted it. The cable has been reset: try again."},
      {{UsbStatus::NoDevice, {}}, false,
       "Lost the SilverLink (USB bus 1 device 4): it was unplugged in the middle of a transfer. Plug it in again, "
       "then try again."},
      {{UsbStatus::Error, {}}, true,
       "The transfer stopped: a USB transfer of the SilverLink (USB bus 1 device 4) failed. Unplug the cable and "
       "plug it in again, then try again."},
  };
  for (const Case& c : cases) {
    // Assigned in place, so the transport's reference stays good and the counters start from zero
    // for each case.
    script = Script{};
    ASSERT_EQ(cable->open(), "");
    std::uint8_t byte = 0;
    if (c.onWrite) {
      script.writes = {c.step};
      EXPECT_EQ(cable->sendByte(0x05, 0ms), CableByte::Failed);
    } else {
      // One byte arrives first, so the failure falls in the middle of a transfer.
      script.reads = {{UsbStatus::Ok, {0x85}}, c.step};
      EXPECT_EQ(cable->receiveByte(byte, 0ms), CableByte::Done);
      EXPECT_EQ(cable->receiveByte(byte, 0ms), CableByte::Failed);
    }
    EXPECT_EQ(cable->takeMessage(), c.message);
    EXPECT_EQ(script.clears, c.step.status == UsbStatus::Stall ? 1 : 0);
    // The time-out ends the drain of the reopening; without it the drain would take 0x85.
    script.reads = {{UsbStatus::Timeout, {}}, {UsbStatus::Ok, {0x85}}};
    EXPECT_EQ(cable->receiveByte(byte, 0ms), CableByte::Done);
    EXPECT_EQ(byte, 0x85);
    // One open by the test, one by the receive after the failure.
    EXPECT_EQ(script.opens, 2);
  }
}

TEST_F(SilverLinkTest, ACableThatCannotBeOpenedAgainSaysWhy) {
  script.openResults = {"", "No SilverLink found (USB 0451:e001): plug the cable in, then try again."};
  ASSERT_EQ(cable->open(), "");
  script.reads = {{UsbStatus::NoDevice, {}}};
  std::uint8_t byte = 0;
  EXPECT_EQ(cable->receiveByte(byte, 0ms), CableByte::Failed);
  // Takes away the message about the unplugged cable, so the next one read comes from the failed
  // reopening.
  cable->takeMessage();
  EXPECT_EQ(cable->sendByte(0x05, 0ms), CableByte::Failed);
  EXPECT_EQ(cable->takeMessage(), "No SilverLink found (USB 0451:e001): plug the cable in, then try again.");
  // The send failed at the reopening, before any byte reached the transport.
  EXPECT_TRUE(script.written.empty());
}
}  // namespace

namespace {

// The USB library is loaded at the first open: where it cannot be, the
// open fails saying which library and which package to install.
TEST(SilverLinkLibrary, AMissingUsbLibraryIsNamedAtTheOpen) {
  std::unique_ptr<UsbTransport> usb = MakeLibusbTransport("libtessaro-no-such-usb.so.0");
  const std::string why = usb->open(std::nullopt);
  EXPECT_TRUE(why.starts_with("Cannot open the SilverLink: the library libtessaro-no-such-usb.so.0 cannot be loaded"))
      << why;
  EXPECT_NE(why.find("install the package libusb-1.0-0"), std::string::npos) << why;
}

}  // namespace
