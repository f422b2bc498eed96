// The SilverLink's USB transport through libusb-1.0. Only standard
// requests are ever sent (set configuration, claim, clear halt): the
// cable's firmware has vendor requests of its own, one of which writes its
// EEPROM, and none of them is documented. The library is loaded when a
// SilverLink is first opened: a program without one never loads it (nor
// libudev, which it brings).
#include <libusb.h>

#include <algorithm>
#include <iterator>

#include "platform/devices/usb_transport.h"
#include "platform/shared_library.h"

namespace {
constexpr std::uint16_t TiVendor = 0x0451;
constexpr std::uint16_t SilverLinkProduct = 0xe001;
// A SilverLink whose firmware did not load shows up as the bare USB chip.
constexpr std::uint16_t BootModeProduct = 0x3410;
// Calculators with their own USB port (TI-84 Plus, TI-89 Titanium, the
// Nspire family): another protocol, and no TI-85 among them.
constexpr std::uint16_t DirectProducts[] = {0xe003, 0xe004, 0xe008, 0xe012, 0xe01c, 0xe022};

constexpr const char* UdevRule = "packaging/60-tessaro-silverlink.rules";

// Decimal without padding: bus 3, device 12 gives "USB bus 3 device 12", where lsusb prints 003
// and 012.
std::string Place(const UsbAddress& address) {
  return "USB bus " + std::to_string(address.bus) + " device " + std::to_string(address.device);
}

// The functions of libusb the transport calls.
struct Libusb {
  // decltype takes the pointer types from libusb's header without referring to the functions
  // themselves, so calls are type-checked and yet nothing has to be linked.
  decltype(&libusb_init) init;
  decltype(&libusb_exit) exit;
  decltype(&libusb_get_device_list) get_device_list;
  decltype(&libusb_free_device_list) free_device_list;
  decltype(&libusb_get_device_descriptor) get_device_descriptor;
  decltype(&libusb_get_bus_number) get_bus_number;
  decltype(&libusb_get_device_address) get_device_address;
  decltype(&libusb_ref_device) ref_device;
  decltype(&libusb_unref_device) unref_device;
  decltype(&libusb_open) open;
  decltype(&libusb_close) close;
  decltype(&libusb_strerror) strerror;
  decltype(&libusb_set_auto_detach_kernel_driver) set_auto_detach_kernel_driver;
  decltype(&libusb_set_configuration) set_configuration;
  decltype(&libusb_claim_interface) claim_interface;
  decltype(&libusb_release_interface) release_interface;
  decltype(&libusb_clear_halt) clear_halt;
  decltype(&libusb_bulk_transfer) bulk_transfer;
  decltype(&libusb_get_device) get_device;
  decltype(&libusb_get_active_config_descriptor) get_active_config_descriptor;
  decltype(&libusb_free_config_descriptor) free_config_descriptor;
};

// Stops at the first name not found and leaves the later pointers unset, so the table is usable
// only after true. A function added to the struct needs its lookup here too, or its pointer stays
// null.
bool FindLibusb(void* library, Libusb& usb) {
  return FindFunction(library, "libusb_init", usb.init) && FindFunction(library, "libusb_exit", usb.exit) &&
         FindFunction(library, "libusb_get_device_list", usb.get_device_list) &&
         FindFunction(library, "libusb_free_device_list", usb.free_device_list) &&
         FindFunction(library, "libusb_get_device_descriptor", usb.get_device_descriptor) &&
         FindFunction(library, "libusb_get_bus_number", usb.get_bus_number) &&
         FindFunction(library, "libusb_get_device_address", usb.get_device_address) &&
         FindFunction(library, "libusb_ref_device", usb.ref_device) &&
         FindFunction(library, "libusb_unref_device", usb.unref_device) &&
         FindFunction(library, "libusb_open", usb.open) && FindFunction(library, "libusb_close", usb.close) &&
         FindFunction(library, "libusb_strerror", usb.strerror) &&
         FindFunction(library, "libusb_set_auto_detach_kernel_driver", usb.set_auto_detach_kernel_driver) &&
         FindFunction(library, "libusb_set_configuration", usb.set_configuration) &&
         FindFunction(library, "libusb_claim_interface", usb.claim_interface) &&
         FindFunction(library, "libusb_release_interface", usb.release_interface) &&
         FindFunction(library, "libusb_clear_halt", usb.clear_halt) &&
         FindFunction(library, "libusb_bulk_transfer", usb.bulk_transfer) &&
         FindFunction(library, "libusb_get_device", usb.get_device) &&
         FindFunction(library, "libusb_get_active_config_descriptor", usb.get_active_config_descriptor) &&
         FindFunction(library, "libusb_free_config_descriptor", usb.free_config_descriptor);
}

// Timeout, stall and a device that is gone keep a status of their own; other codes,
// LIBUSB_ERROR_IO for instance, merge into Error.
UsbStatus StatusOf(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return UsbStatus::Ok;
    case LIBUSB_ERROR_TIMEOUT: return UsbStatus::Timeout;
    case LIBUSB_ERROR_PIPE: return UsbStatus::Stall;
    case LIBUSB_ERROR_NO_DEVICE: return UsbStatus::NoDevice;
    default: return UsbStatus::Error;
  }
}

// Holds three layers, each needing the one before: the library with its function table, the libusb
// context, and the device handle with its claimed interface. The first two are made once and
// reused by later opens; close() drops only the third. Transfers and clearHalts check the handle
// first, since it is null between a close and the next open.
class LibusbTransport : public UsbTransport {
 public:
  explicit LibusbTransport(const char* library) : libraryFile(library) {}
  ~LibusbTransport() override {
    // The handle belongs to the context, so it has to be closed before libusb_exit.
    close();
    if (context) usb.exit(context);
  }

  std::string open(const std::optional<UsbAddress>& wanted) override {
    // Otherwise a second open would overwrite the old handle while its interface was still
    // claimed.
    close();
    if (!library) {
      std::string why;
      library = OpenSharedLibrary(libraryFile, "libusb-1.0-0", &why);
      if (!library) return "Cannot open the SilverLink: " + why + ".";
      if (!FindLibusb(library, usb)) {
        dlclose(library);
        // Back to null, so that the next open loads again instead of calling through a partly
        // filled table.
        library = nullptr;
        return std::string("Cannot open the SilverLink: ") + libraryFile + " lacks a function it needs.";
      }
    }
    if (!context && usb.init(&context) != 0) {
      // A null context makes the next open try again and keeps the destructor from calling exit.
      context = nullptr;
      return "Cannot open the SilverLink: USB is not available on this machine.";
    }
    libusb_device** list = nullptr;
    ssize_t count = usb.get_device_list(context, &list);
    libusb_device* found = nullptr;
    std::optional<UsbAddress> bootMode;
    std::optional<std::pair<UsbAddress, std::uint16_t>> direct;
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor {};
      if (usb.get_device_descriptor(list[i], &descriptor) != 0 || descriptor.idVendor != TiVendor) continue;
      const UsbAddress at{usb.get_bus_number(list[i]), usb.get_device_address(list[i])};
      // Devices elsewhere are passed over before their product is looked at, so with an address
      // given the boot mode and calculator messages can only concern that address.
      if (wanted && at != *wanted) continue;
      if (descriptor.idProduct == SilverLinkProduct && !found) {
        // Freeing the list below also drops its reference to each device (the 1 asks for that), so
        // the chosen one needs a reference of its own to last until it is opened. Of two
        // SilverLinks the first listed is taken.
        found = usb.ref_device(list[i]);
        place = at;
      } else if (descriptor.idProduct == BootModeProduct) {
        bootMode = at;
      } else if (std::find(std::begin(DirectProducts), std::end(DirectProducts), descriptor.idProduct) !=
                 std::end(DirectProducts)) {
        direct = {at, descriptor.idProduct};
      }
    }
    if (count > 0) usb.free_device_list(list, 1);
    if (!found) return notFound(wanted, bootMode, direct);

    int result = usb.open(found, &handle);
    // An open handle holds its own reference to the device, so this one is given back whether the
    // open worked or not.
    usb.unref_device(found);
    if (result != 0) {
      handle = nullptr;
      if (result == LIBUSB_ERROR_ACCESS)
        return "Cannot open the SilverLink (" + where() + "): Permission denied. Install the udev rule " +
               UdevRule + " (see the README), then plug the cable in again.";
      if (result == LIBUSB_ERROR_BUSY) return busy();
      return "Cannot open the SilverLink (" + where() + "): " + usb.strerror(libusb_error(result)) + ".";
    }
    // libusb now takes a kernel driver off the interface at the claim and puts it back at the
    // release. Where the platform lacks this, the result is ignored and the claim decides.
    usb.set_auto_detach_kernel_driver(handle, 1);
    // The configuration first, then the claim: the other order fails on
    // Linux. A failure to set it (it is already set) is no failure.
    usb.set_configuration(handle, 1);
    result = usb.claim_interface(handle, 0);
    if (result != 0) {
      // claimed is still false, so this closes the handle without releasing an interface never
      // held. The place stays set, and where() can still name the device in the message.
      close();
      if (result == LIBUSB_ERROR_BUSY) return busy();
      return "Cannot open the SilverLink (" + where() + "): " + usb.strerror(libusb_error(result)) + ".";
    }
    claimed = true;
    findEndpoints();
    // Comes after findEndpoints because it uses the addresses found there. Clearing a halt also
    // resets the endpoint's data toggle, so both directions start afresh.
    clearHalts();
    return {};
  }

  void close() override {
    if (!handle) return;
    // The release needs a handle that is still open, so it precedes the close.
    if (claimed) usb.release_interface(handle, 0);
    usb.close(handle);
    handle = nullptr;
    claimed = false;
  }

  UsbResult bulkWrite(const std::uint8_t* data, std::size_t length, unsigned timeoutMs) override {
    // libusb has one bulk call for both directions and hence takes a non-const pointer; on an OUT
    // endpoint it only reads the buffer.
    return transfer(out, const_cast<std::uint8_t*>(data), length, timeoutMs);
  }

  UsbResult bulkRead(std::uint8_t* data, std::size_t length, unsigned timeoutMs) override {
    return transfer(in, data, length, timeoutMs);
  }

  void clearHalts() override {
    if (!handle) return;
    usb.clear_halt(handle, out);
    usb.clear_halt(handle, in);
  }

  std::string where() const override { return Place(place); }

 private:
  UsbResult transfer(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, unsigned timeoutMs) {
    if (!handle) return {UsbStatus::NoDevice, 0};
    int done = 0;
    int code = usb.bulk_transfer(handle, endpoint, data, int(length), &done, timeoutMs);
    // The count goes back with every status, since a transfer may time out partway: 32 of 64 bytes
    // moved gives Timeout with 32. A caller that ignored it would repeat or lose those bytes.
    return {StatusOf(code), std::size_t(std::max(done, 0))};
  }

  // The bulk endpoints of interface 0 as the descriptor gives them; a
  // SilverLink has 0x81 in and 0x02 out.
  void findEndpoints() {
    in = 0x81;
    // Set again at each open, so that addresses from an earlier device do not linger. They stand
    // when the descriptor cannot be read or lists no bulk endpoint for a direction.
    out = 0x02;
    libusb_config_descriptor* config = nullptr;
    if (usb.get_active_config_descriptor(usb.get_device(handle), &config) != 0) return;
    if (config->bNumInterfaces > 0 && config->interface[0].num_altsetting > 0) {
      const libusb_interface_descriptor& setting = config->interface[0].altsetting[0];
      for (int i = 0; i < setting.bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
        if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        // The top bit of the address gives the direction: 0x81 has it and goes to in, 0x02 lacks
        // it and goes to out. Of several in one direction the last listed stays.
        if (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN)
          in = endpoint.bEndpointAddress;
        else
          out = endpoint.bEndpointAddress;
      }
    }
    // setting and endpoint point into config, so only copied addresses may outlive this call.
    usb.free_config_descriptor(config);
  }

  std::string busy() const {
    return "Cannot open the SilverLink (" + where() +
           "): Device or resource busy. Another program is using the cable: close that program.";
  }

  static std::string notFound(const std::optional<UsbAddress>& wanted, const std::optional<UsbAddress>& bootMode,
                              const std::optional<std::pair<UsbAddress, std::uint16_t>>& direct) {
    // The most telling finding comes first: a device seen in boot mode or a calculator explains
    // more than a bare "not found".
    if (bootMode)
      return "The SilverLink at " + Place(*bootMode) +
             " is in boot mode (USB 0451:3410): its firmware did not start. Unplug it and plug it in again; if it "
             "stays so, the cable's firmware must be restored.";
    if (direct)
      return "The TI device at " + Place(direct->first) + " (USB 0451:" + HexDigits(direct->second) +
             ") is a calculator on its own USB port, not a TI-85 cable. Plug in a SilverLink, or choose another "
             "cable.";
    if (wanted) return "No SilverLink found at " + Place(*wanted) + ": check the cable and the number lsusb shows.";
    return "No SilverLink found (USB 0451:e001): plug the cable in, then try again.";
  }

  static std::string HexDigits(std::uint16_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(4, '0');
    // Fills from the right, four bits a turn: 0xe012 writes 2, 1, 0, then e. Small values keep
    // their leading zeros.
    for (int i = 3; i >= 0; --i, value >>= 4) text[std::size_t(i)] = digits[value & 15];
    return text;
  }

  // Only the pointer is kept and open() reads it later, so the caller's text must live as long as
  // the transport.
  const char* libraryFile;
  void* library = nullptr;  // kept open for the rest of the run
  Libusb usb{};
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  bool claimed = false;
  UsbAddress place;
  std::uint8_t in = 0x81, out = 0x02;
};
}  // namespace

// Loads nothing yet: a missing library shows up as the message from open().
std::unique_ptr<UsbTransport> MakeLibusbTransport(const char* library) {
  return std::make_unique<LibusbTransport>(library);
}
