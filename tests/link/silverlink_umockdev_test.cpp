// The SilverLink's real libusb code against a fake 0451:e001 that umockdev
// provides: sysfs attributes and descriptors for the enumeration, and a
// handler for the usbfs requests of the device node. Behind the fake's bulk
// endpoints sits the virtual TI-85 behind its GrayLink front, whose
// pseudo-terminal carries the link bytes. Runs under umockdev-wrapper; skips
// elsewhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <poll.h>
#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstddef>
#include <iterator>
#include <vector>
#include <deque>
#include <mutex>
#include <thread>

#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "link/port_select.h"
#include "platform/devices/port_device.h"
#include "platform/host_machine.h"
#include "tools/virtual_ti85/calculator.h"
#include "tools/virtual_ti85/graylink_lines.h"
#include "tools/virtual_ti85/screen.h"

namespace {
constexpr std::uint16_t Com1 = 0x3f8;

// A SilverLink's descriptors: the device, its one configuration, interface
// 0 (vendor class) with bulk IN 0x81 and bulk OUT 0x02 of 32 bytes.
const std::uint8_t Descriptors[] = {
    0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x08, 0x51, 0x04, 0x01, 0xe0, 0x03, 0x01, 0x01, 0x02, 0x00, 0x01,
    0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0xa0, 0x32,  //
    0x09, 0x04, 0x00, 0x00, 0x02, 0xff, 0x00, 0x00, 0x00,  //
    0x07, 0x05, 0x81, 0x02, 0x20, 0x00, 0x00,              //
    0x07, 0x05, 0x02, 0x02, 0x20, 0x00, 0x00,
};

// The fake cable's usbfs: OUT transfers are written to the link tty, IN
// transfers complete with what the tty has; an IN transfer with nothing
// to give stays pending until libusb gives up on it (its time-out).
struct FakeSilverLink {
  int tty = -1;  // the PC end of the virtual TI-85's link tty
  std::mutex mutex;
  std::deque<UMockdevIoctlData*> pendingIn, done, discarded;
  int claims = 0, clears = 0, configurations = 0;

  ~FakeSilverLink() {
    for (auto* list : {&pendingIn, &done, &discarded})
      for (UMockdevIoctlData* urb : *list) g_object_unref(urb);
  }

  static usbdevfs_urb* Urb(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

  // Fills pending IN transfers from the tty.
  void feed() {
    while (!pendingIn.empty()) {
      UMockdevIoctlData* data = pendingIn.front();
      usbdevfs_urb* urb = Urb(data);
      GError* error = nullptr;
      UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
          data, offsetof(usbdevfs_urb, buffer), gsize(urb->buffer_length), &error);
      if (!buffer) return;
      ssize_t n = ::read(tty, buffer->data, std::size_t(std::min(urb->buffer_length, 32)));
      if (n <= 0) return;
      umockdev_ioctl_data_update(buffer, 0, buffer->data, int(n));
      urb->status = 0;
      urb->actual_length = int(n);
      pendingIn.pop_front();
      done.push_back(data);
    }
  }

  gboolean handle(UMockdevIoctlClient* client) {
    std::lock_guard guard(mutex);
    const gulong request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    const gsize size = (request >> _IOC_SIZESHIFT) & ((1 << _IOC_SIZEBITS) - 1);
    GError* error = nullptr;
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
        std::uint32_t caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        umockdev_ioctl_data_update(data, 0, reinterpret_cast<guint8*>(&caps), sizeof caps);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
      }
      case USBDEVFS_SETCONFIGURATION: ++configurations; break;
      case USBDEVFS_CLAIMINTERFACE: ++claims; break;
      case USBDEVFS_CLEAR_HALT: ++clears; break;
      case USBDEVFS_RELEASEINTERFACE:
      case USBDEVFS_RESET:
      case USBDEVFS_RESETEP: break;
      case USBDEVFS_SUBMITURB: {
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
        if (!data) break;
        usbdevfs_urb* urb = Urb(data);
        g_object_ref(data);
        if (urb->endpoint & 0x80) {
          pendingIn.push_back(data);
          feed();
        } else {
          UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
              data, offsetof(usbdevfs_urb, buffer), gsize(urb->buffer_length), &error);
          if (buffer) (void)!::write(tty, buffer->data, std::size_t(urb->buffer_length));
          urb->status = 0;
          urb->actual_length = urb->buffer_length;
          done.push_back(data);
        }
        umockdev_ioctl_data_update(data, 0, data->data, data->data_len);
        break;
      }
      case USBDEVFS_DISCARDURB: {
        const gulong address = *reinterpret_cast<gulong*>(arg->data);
        for (auto it = pendingIn.begin(); it != pendingIn.end(); ++it) {
          if ((*it)->client_addr != address) continue;
          Urb(*it)->status = -ENOENT;
          umockdev_ioctl_data_update(*it, 0, (*it)->data, (*it)->data_len);
          discarded.push_back(*it);
          pendingIn.erase(it);
          umockdev_ioctl_client_complete(client, 0, 0);
          return true;
        }
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return true;
      }
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY: {
        feed();
        std::deque<UMockdevIoctlData*>& from = !discarded.empty() ? discarded : done;
        if (from.empty()) {
          umockdev_ioctl_client_complete(client, -1, EAGAIN);
          return true;
        }
        UMockdevIoctlData* urb = from.front();
        from.pop_front();
        // The argument points at where the URB's address goes.
        UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
        if (slot) umockdev_ioctl_data_set_ptr(slot, 0, urb);
        g_object_unref(urb);
        umockdev_ioctl_client_complete(client, 0, 0);
        return true;
      }
      // No kernel driver holds the interface.
      case USBDEVFS_GETDRIVER:
      case USBDEVFS_IOCTL: umockdev_ioctl_client_complete(client, -1, ENODATA); return true;
      default: umockdev_ioctl_client_complete(client, -1, ENOTTY); return true;
    }
    umockdev_ioctl_client_complete(client, 0, 0);
    return true;
  }

  static gboolean Handle(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
    return static_cast<FakeSilverLink*>(self)->handle(client);
  }
};

class SilverLinkUmockdev : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed = umockdev_testbed_new();
    // Only valid once a testbed exists: the answer is cached at the first call.
    if (!umockdev_in_mock_environment()) GTEST_SKIP() << "not under umockdev-wrapper: the libusb tests are skipped";
  }
  void TearDown() override {
    if (calcThread.joinable()) {
      lines.stop();
      calcThread.join();
    }
    if (fake.tty >= 0) ::close(fake.tty);
    if (handler) g_object_unref(handler);
    if (testbed) g_object_unref(testbed);
  }

  // A SilverLink at bus 1 device 4 (its node answering through the fake
  // when `answering`).
  void plugIn(std::uint16_t product = 0xe001, bool answering = true) {
    char productText[8];
    std::snprintf(productText, sizeof productText, "%04x", product);
    std::vector<std::uint8_t> bytes(std::begin(Descriptors), std::end(Descriptors));
    bytes[10] = std::uint8_t(product & 0xff);  // idProduct in the device descriptor
    bytes[11] = std::uint8_t(product >> 8);
    std::string descriptors;
    for (std::uint8_t byte : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", byte);
      descriptors += hex;
    }
    // umockdev's record format: the sysfs path, the node, properties,
    // attributes and the binary descriptors in hex.
    const std::string record = std::string("P: /devices/usb1/1-1\nN: bus/usb/001/004\n") +
                               "E: DEVNAME=/dev/bus/usb/001/004\nE: DEVTYPE=usb_device\nE: SUBSYSTEM=usb\n" +
                               "E: BUSNUM=001\nE: DEVNUM=004\nA: idVendor=0451\nA: idProduct=" + productText +
                               "\nA: bcdDevice=0103\nA: busnum=1\nA: devnum=4\nA: speed=12\n" +
                               "A: bConfigurationValue=1\nA: bNumConfigurations=1\nH: descriptors=" + descriptors + "\n";
    GError* error = nullptr;
    ASSERT_TRUE(umockdev_testbed_add_from_string(testbed, record.c_str(), &error)) << (error ? error->message : "");
    if (!answering) return;
    handler = umockdev_ioctl_base_new();
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(FakeSilverLink::Handle), &fake);
    ASSERT_TRUE(umockdev_testbed_attach_ioctl(testbed, "/dev/bus/usb/001/004", handler, &error))
        << (error ? error->message : "");
  }

  // The virtual TI-85 behind the fake cable.
  void startCalculator() {
    ASSERT_EQ(lines.start(), "");
    fake.tty = ::open(lines.ttyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fake.tty, 0);
    char noise[64];
    while (::read(fake.tty, noise, sizeof noise) > 0) {
    }
    CalcSettings settings;
    settings.timing.bitUs = 0;
    calc = std::make_unique<Calculator>(lines, settings, HomeScreen());
    calcThread = std::thread([this] { calc->run(); });
  }

  UMockdevTestbed* testbed = nullptr;
  UMockdevIoctlBase* handler = nullptr;
  FakeSilverLink fake;
  GrayLinkLines lines;
  std::unique_ptr<Calculator> calc;
  std::thread calcThread;
};

TEST_F(SilverLinkUmockdev, EnumeratesOpensAndExchangesAScreenWithTheCalculatorBehindIt) {
  plugIn();
  startCalculator();
  HostMachine pc({{SlotKind::Serial, 1, "silverlink", Com1}});
  UseMachine(pc);
  LinkPort = LinkPortState{};
  LinkPort.comBase = Com1;
  LinkPort.comNumber = LinkPort.comCount = 1;
  LinkPort.cableKind = CableKind::Serial;
  ASSERT_TRUE(pc.isByteCable(Com1));
  std::uint8_t byte = 0;
  ASSERT_NE(pc.receiveCableByte(Com1, byte, 1), CableByte::Failed) << pc.takePortError(Com1);
  EXPECT_EQ(pc.takePortError(Com1), "");
  EXPECT_EQ(fake.configurations, 1);
  EXPECT_EQ(fake.claims, 1);
  EXPECT_EQ(fake.clears, 2);

  SendReply(Command::ScreenRequest);
  ASSERT_EQ(LinkAbort, 0);
  std::unique_ptr<LinkPacket> ack = ReceivePacket();
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->commandId, Command::Acknowledge);
  std::unique_ptr<LinkPacket> screen = ReceivePacket();
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->data.size(), 1024u);
  SendReply(Command::Acknowledge);
}

// Nothing from the calculator: libusb's time-out, and the byte layer waits
// on (the key abort ends such a wait), not a failure.
TEST_F(SilverLinkUmockdev, AReadWithNothingToGiveTimesOutAsWaiting) {
  plugIn();
  startCalculator();
  auto cable = MakeSilverLink(SlotKind::Serial, "1-4");
  ASSERT_EQ(cable->open(), "");
  std::uint8_t byte = 0;
  EXPECT_EQ(cable->receiveByte(byte, std::chrono::milliseconds(30)), CableByte::Waiting);
}

TEST_F(SilverLinkUmockdev, ACableThatCannotBeOpenedIsNamedWithWhatToDo) {
  plugIn(0x3410, false);
  auto cable = MakeSilverLink(SlotKind::Serial, "");
  EXPECT_TRUE(cable->open().starts_with("The SilverLink at USB bus 1 device 4 is in boot mode (USB 0451:3410)"));
  EXPECT_TRUE(MakeSilverLink(SlotKind::Serial, "2-9")->open().starts_with("No SilverLink found at USB bus 2 device 9"));
}

// The node without access for the user. Root opens any node whatever its
// mode, so there this cannot be seen.
TEST_F(SilverLinkUmockdev, NoPermissionOnTheNodeNamesTheUdevRule) {
  if (::geteuid() == 0) GTEST_SKIP() << "run as root: every node opens, no permission failure to see";
  plugIn(0xe001, false);
  gchar* root = umockdev_testbed_get_root_dir(testbed);
  const std::string node = std::string(root) + "/dev/bus/usb/001/004";
  g_free(root);
  ASSERT_EQ(::chmod(node.c_str(), 0), 0);
  EXPECT_EQ(MakeSilverLink(SlotKind::Serial, "")->open(),
            "Cannot open the SilverLink (USB bus 1 device 4): Permission denied. Install the udev rule "
            "packaging/60-tessaro-silverlink.rules (see the README), then plug the cable in again.");
}
}  // namespace
