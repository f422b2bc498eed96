/*
 * Turns a text such as LPT1=/dev/parport0,COM1=/dev/ttyS0@0x3e8 into slots with register bases,
 * turns slots back into that text, finds devices by itself, and makes the device object for a
 * slot. Parsing checks the syntax of each entry first and settles the bases in a second stage,
 * because a base can depend on entries further right. Discovery collects device paths in a fixed
 * order and hands out slot numbers and bases in that order. Both keep the same rule: no two slots
 * share a register, since a base is the key by which a slot is found. System files are read below
 * root, while the device paths in the results leave root out.
 */
#include "platform/port_map.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "platform/devices/usb_address.h"
#include "platform/hex_text.h"
#include "platform/system_console.h"
#include "platform/virtual_link.h"

namespace {
namespace fs = std::filesystem;

// Indexed by slot number less one, so LPT2 is 0x278 and COM2 is 0x2f8. Neighbouring bases lie at
// least 16 apart, which DefaultBase counts on when it looks for a free one.
constexpr std::uint16_t LptClassic[4] = {0x378, 0x278, 0x3bc, 0x2bc};
constexpr std::uint16_t ComClassic[4] = {0x3f8, 0x2f8, 0x3e8, 0x2e8};
// A slot owns the registers base to base + 7.
constexpr unsigned SlotRegisters = 8;
// This is 0xFFF8, the highest base whose last register, base + 7, still fits in 16 bits.
constexpr unsigned MaxBase = 0xFFFF - (SlotRegisters - 1);

// Subtracts the smaller from the larger so that the distance is not negative. 0x378 and 0x37f are
// 7 apart and overlap; 0x378 and 0x380 are 8 apart and do not.
bool Overlap(std::uint16_t a, std::uint16_t b) { return unsigned(a > b ? a - b : b - a) < SlotRegisters; }

// The first slot whose registers this base would share.
const PortSlot* Clash(const std::vector<PortSlot>& slots, std::uint16_t base) {
  // The result points into the caller's vector and is valid until that vector grows, so use it
  // before adding a slot.
  for (const PortSlot& slot : slots)
    if (Overlap(slot.base, base)) return &slot;
  return nullptr;
}

// "0x" followed by one to four hex digits.
std::optional<unsigned> ParseHex(std::string_view text) {
  // At most four digits get through, so a caller can narrow the value to 16 bits without loss.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 6)
    return std::nullopt;
  unsigned value = 0;
  // from_chars takes no 0x prefix, hence the start at 2. It stops quietly at the first bad
  // character, so the end must be compared too: 0x37g would otherwise read as 0x37.
  auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values, which a plain char above 0x7f can be.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A file that is absent or cannot be read gives an empty line, the same as an empty file. Callers
// need no separate check, as their number parsing refuses empty text.
std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (in) std::getline(in, line);
  return line;
}

// The number after `prefix` in a device file name ("ttyS12" -> 12).
std::optional<unsigned> NameNumber(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  unsigned value = 0;
  auto [end, error] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), value);
  // The whole rest of the name must be digits, so a name like ttyS1x gives no number.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

std::string BaseName(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The I/O base Linux reports for a device, if any.
std::optional<std::uint16_t> RealBase(const std::string& device, const std::string& root) {
  std::string name = BaseName(device);
  unsigned value = 0;
  if (device.starts_with("io:")) {
    // The range is not checked here: ParsePortMap has already put the text through CheckDevice.
    if (auto address = ParseHex(std::string_view(device).substr(3))) return std::uint16_t(*address);
    return std::nullopt;
  }
  if (auto n = NameNumber(name, "parport"); n && device.starts_with("/dev/")) {
    // base-addr holds the base and the ECP base, in decimal.
    std::string line = ReadFirstLine(root + "/proc/sys/dev/parport/parport" + std::to_string(*n) +
                                     "/base-addr");
    // Parsing stops after the first number, so a line "888 1912" gives 888, which is 0x378. That
    // is why the end is ignored here, unlike in ParseHex.
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    (void)end;
    // A zero or out of range base counts as none reported, and the caller falls back to a classic
    // base.
    if (error == std::errc() && value > 0 && value <= MaxBase) return std::uint16_t(value);
    return std::nullopt;
  }
  if (NameNumber(name, "ttyS") && device.starts_with("/dev/")) {
    std::string line = ReadFirstLine(root + "/sys/class/tty/" + name + "/port");
    if (auto port = ParseHex(line); port && *port > 0 && *port <= MaxBase) return std::uint16_t(*port);
  }
  return std::nullopt;
}

// Why a DEVICE text is not usable, empty when it is.
std::string CheckDevice(std::string_view device) {
  // Must come first, since the last check calls front(), which needs a character. The checks look
  // at the form of the text and do not ask whether a device path exists.
  if (device.empty()) return "no device";
  if (IsVirtualLinkDevice(device))
    return ParseVirtualLinkDevice(device) ? "" : "bad virtual link address";
  if (device.starts_with("io:")) {
    auto address = ParseHex(device.substr(3));
    if (!address || *address == 0 || *address > MaxBase) return "bad io address (want io:0xADDR)";
    return {};
  }
  if (device.starts_with("graylink:")) {
    if (!device.substr(9).starts_with("/")) return "bad GrayLink tty (want graylink:/dev/ttyUSB0)";
    return {};
  }
  if (device == "silverlink") return {};
  if (device.starts_with("silverlink:")) {
    if (!ParseUsbAddress(device.substr(11))) return "bad SilverLink address (want silverlink:BUS-DEVICE, as lsusb shows them)";
    return {};
  }
  if (device.front() != '/')
    return "unknown device (want a /dev path, io:, virtual:, tcp:, graylink:, silverlink)";
  return {};
}

// The SilverLinks plugged in (0451:e001), as silverlink:BUS-DEVICE, in bus
// and device order, from the USB devices sysfs lists.
std::vector<std::string> PluggedSilverLinks(const std::string& root) {
  std::vector<std::pair<UsbAddress, std::string>> found;
  std::error_code error;
  // With the error_code forms a missing directory, or one that fails midway, ends the loop without
  // an exception and leaves what was found so far.
  for (fs::directory_iterator it(root + "/sys/bus/usb/devices", error), end; !error && it != end;
       it.increment(error)) {
    const fs::path dir = it->path();
    // Entries without these id files read as empty lines and are passed over here.
    if (ReadFirstLine(dir / "idVendor") != "0451" || ReadFirstLine(dir / "idProduct") != "e001") continue;
    auto bus = ParseUsbNumber(ReadFirstLine(dir / "busnum"));
    auto number = ParseUsbNumber(ReadFirstLine(dir / "devnum"));
    if (!bus || !number) continue;
    UsbAddress address{*bus, *number};
    found.emplace_back(address, "silverlink:" + std::to_string(*bus) + "-" + std::to_string(*number));
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> devices;
  for (auto& [address, device] : found) devices.push_back(device);
  return devices;
}

std::optional<int> SlotNumber(std::string_view upper, std::string_view prefix) {
  // Expects text already in upper case and a prefix of three letters, so that the digit is at
  // index 3.
  if (upper.size() != 4 || !upper.starts_with(prefix) || upper[3] < '1' || upper[3] > '4')
    return std::nullopt;
  return upper[3] - '0';
}

// Device names under root/dev/ of the form prefixN, in number order.
std::vector<std::string> NumberedDevices(const std::string& root, std::string_view prefix) {
  std::vector<std::pair<unsigned, std::string>> found;
  std::error_code error;
  for (fs::directory_iterator it(root + "/dev", error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (auto n = NameNumber(name, prefix)) found.emplace_back(*n, name);
  }
  // Sorts by the number and not by the name, so ttyUSB2 comes before ttyUSB10.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [n, name] : found) names.push_back(name);
  return names;
}

bool Exists(const std::string& path) {
  std::error_code error;
  // Looks at the entry itself and does not follow a link, so a link counts even when its target is
  // missing.
  return fs::exists(fs::symlink_status(path, error));
}

// A discovered device's base: its real one, else a classic base of its kind
// that no other slot holds (the slot's own first); none when all are taken.
std::optional<std::uint16_t> FreeBase(const std::vector<PortSlot>& slots, SlotKind kind, int number,
                                      std::optional<std::uint16_t> real) {
  // A reported base is not swapped for another one: if its registers are taken, the device gets no
  // base and DiscoverPorts leaves it out.
  if (real) return Clash(slots, *real) ? std::nullopt : real;
  std::vector<std::uint16_t> candidates = {ClassicBase(kind, number)};
  for (int n = 1; n <= 4; ++n) candidates.push_back(ClassicBase(kind, n));
  for (std::uint16_t base : candidates)
    if (!Clash(slots, base)) return base;
  return std::nullopt;
}

// A default base that another slot's registers already cover gives way to
// the first free classic base of the slot's kind, in slot order, else of
// the other kind. One is always free: no slot's registers reach two of the
// eight, and there are at most seven other slots.
std::uint16_t DefaultBase(const std::vector<PortSlot>& taken, const PortSlot& slot) {
  // With LPT1 written out at 0x3f8, a COM1 that defaults to 0x3f8 finds its own first base taken
  // and moves to 0x2f8. Moving is possible because MakePortDevice opens the device from its text,
  // not from this base.
  if (!Clash(taken, slot.base)) return slot.base;
  const SlotKind other = slot.kind == SlotKind::Parallel ? SlotKind::Serial : SlotKind::Parallel;
  for (SlotKind kind : {slot.kind, other})
    for (int n = 1; n <= 4; ++n)
      if (!Clash(taken, ClassicBase(kind, n))) return ClassicBase(kind, n);
  return slot.base;
}
}  // namespace

std::uint16_t ClassicBase(SlotKind kind, int number) {
  // Zero stands for no base, and guards the table lookup against an index outside 0 to 3.
  if (number < 1 || number > 4) return 0;
  return kind == SlotKind::Parallel ? LptClassic[number - 1] : ComClassic[number - 1];
}

std::string SlotName(SlotKind kind, int number) {
  return (kind == SlotKind::Parallel ? "LPT" : "COM") + std::to_string(number);
}

std::string QuotedText(std::string_view entry) {
  const char* digits = "0123456789abcdef";
  std::string text = "\"";
  for (char c : entry) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes are written as hex, so a line break inside an entry shows as \x0a and the
    // error message stays on one line. Bytes from 0x80 up pass unchanged, which keeps UTF-8
    // readable.
    if (byte < 0x20 || byte == 0x7f) {
      text += "\\x";
      text += digits[byte >> 4];
      text += digits[byte & 15];
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::optional<std::vector<PortSlot>> ParsePortMap(std::string_view text, const std::string& root,
                                                  std::string& error, std::string_view name) {
  const std::string named(name);
  std::vector<PortSlot> slots;
  // An empty map is valid and gives no slots; a failure gives nullopt with error filled in.
  if (text.empty()) return slots;
  std::vector<std::string_view> entries;
  std::vector<bool> writtenOut;
  std::size_t start = 0;
  // The index serves the message for an empty entry, which has no text to quote. A trailing comma
  // makes such an entry, so "LPT1=/dev/parport0," fails at entry 2.
  for (int index = 1;; ++index) {
    std::size_t comma = text.find(',', start);
    std::string_view entry = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // Sets the error and returns nullopt, so that "return bad(...)" ends the whole parse at the
    // first bad entry.
    auto bad = [&](const std::string& why) {
      error = named + " entry " + QuotedText(entry) + ": " + why;
      return std::nullopt;
    };
    std::size_t equals = entry.find('=');
    if (entry.empty()) {
      error = named + " entry " + std::to_string(index) + " is empty";
      return std::nullopt;
    }
    if (equals == std::string_view::npos) return bad("want SLOT=DEVICE or SLOT=DEVICE@BASE");
    std::string slotName = Upper(entry.substr(0, equals));
    PortSlot slot;
    if (auto named = ParseSlotName(slotName)) {
      std::tie(slot.kind, slot.number) = *named;
    } else {
      return bad("unknown slot (want LPT1..LPT4 or COM1..COM4)");
    }
    std::string_view device = entry.substr(equals + 1);
    std::optional<unsigned> base;
    // The last @ begins the base, so a device text that contains an @ itself needs a base written
    // after it.
    if (std::size_t at = device.rfind('@'); at != std::string_view::npos) {
      base = ParseHex(device.substr(at + 1));
      if (!base) return bad("bad base (want hex with 0x)");
      if (*base == 0 || *base > MaxBase) return bad("base out of range");
      device = device.substr(0, at);
    }
    if (std::string why = CheckDevice(device); !why.empty()) return bad(why);
    if (slot.kind == SlotKind::Parallel && IsByteCableDevice(std::string(device)))
      return bad("a GrayLink or SilverLink goes in a COM slot");
    slot.device = std::string(device);
    // This default is provisional: the second pass below may replace it if another slot covers the
    // same registers.
    if (!base) {
      if (auto real = RealBase(slot.device, root)) base = *real;
      else base = ClassicBase(slot.kind, slot.number);
    }
    slot.base = std::uint16_t(*base);
    for (const PortSlot& other : slots)
      if (other.kind == slot.kind && other.number == slot.number) return bad(slotName + " named twice");
    slots.push_back(slot);
    entries.push_back(entry);
    // The device view was shortened if a base was cut off. In "LPT1=/dev/parport0@0x378" 19
    // characters follow the equals sign and the device keeps 13, so the base was written out;
    // without the @ part both are 13.
    writtenOut.push_back(device.size() != entry.size() - equals - 1);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }

  // Every link operation finds its device by register address, so no two
  // slots may share one. Bases written out are fixed and may clash; the
  // defaults then take what is free, in entry order.
  std::vector<PortSlot> taken;
  auto clashes = [&](std::size_t i) {
    const PortSlot* other = Clash(taken, slots[i].base);
    if (!other) return false;
    std::string how = other->base == slots[i].base ? "already used by " : "overlaps the registers of ";
    error = named + " entry " + QuotedText(entries[i]) + ": base " + HexText(slots[i].base) + " " + how +
            SlotName(other->kind, other->number) + " at " + HexText(other->base);
    return true;
  };
  // Written bases go first wherever they stand. In "LPT1=/dev/parport0,LPT2=/dev/parport1@0x378"
  // LPT2 keeps 0x378, and LPT1, if its default is 0x378 as well, moves to 0x278.
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!writtenOut[i]) continue;
    if (clashes(i)) return std::nullopt;
    taken.push_back(slots[i]);
  }
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (writtenOut[i]) continue;
    // Changed in place, so the result keeps the order of the entries although the bases were
    // settled in two passes.
    slots[i].base = DefaultBase(taken, slots[i]);
    taken.push_back(slots[i]);
  }
  return slots;
}

// The order of this list decides the slot numbers in DiscoverPorts: parallel ports, then ttyS
// ports, then USB serial adapters, then USB cables.
std::vector<FoundDevice> FindLinkDevices(const std::string& root) {
  std::vector<FoundDevice> found;
  for (int n = 0; n < 4; ++n) {
    std::string device = "/dev/parport" + std::to_string(n);
    if (Exists(root + device)) found.push_back({SlotKind::Parallel, device, "parallel port"});
  }

  std::vector<FoundDevice> serial;
  for (int n = 0; n < 32; ++n) {
    std::string name = "ttyS" + std::to_string(n);
    // A ttyS without a UART behind it has type 0 (or no type at all).
    std::string type = ReadFirstLine(root + "/sys/class/tty/" + name + "/type");
    unsigned value = 0;
    auto [end, error] = std::from_chars(type.data(), type.data() + type.size(), value);
    (void)end;
    if (Exists(root + "/dev/" + name) && error == std::errc() && value != 0)
      serial.push_back({SlotKind::Serial, "/dev/" + name, "serial port"});
  }
  for (const char* prefix : {"ttyUSB", "ttyACM"})
    for (const std::string& name : NumberedDevices(root, prefix))
      serial.push_back({SlotKind::Serial, "/dev/" + name, "USB serial"});
  for (FoundDevice& device : serial)
    if (!IsSystemConsole(device.device, root)) found.push_back(std::move(device));
  // A GrayLink looks like any serial port and is never guessed; a SilverLink
  // is known by its USB id.
  for (const std::string& device : PluggedSilverLinks(root)) found.push_back({SlotKind::Serial, device, "SilverLink"});
  return found;
}

std::vector<PortSlot> DiscoverPorts(const std::string& root) {
  std::vector<PortSlot> slots;
  int lpt = 0, com = 0;
  for (const FoundDevice& found : FindLinkDevices(root)) {
    int& taken = found.kind == SlotKind::Parallel ? lpt : com;
    // A fifth device of one kind is passed over, but the loop goes on because the other kind may
    // still have room.
    if (taken == 4) continue;
    if (auto base = FreeBase(slots, found.kind, taken + 1, RealBase(found.device, root))) {
      // Counts up only once a base is found, so a device left out makes no gap in the numbers.
      // With ttyS0 reporting 0x3f8 as COM1, a following ttyUSB0 reports no base and becomes COM2
      // at 0x2f8.
      ++taken;
      slots.push_back({found.kind, taken, found.device, *base});
    }
  }
  return slots;
}

std::string PortMapText(const std::vector<PortSlot>& slots, const std::string& root) {
  std::string text;
  for (const PortSlot& slot : slots) {
    if (!text.empty()) text += ',';
    text += SlotName(slot.kind, slot.number) + "=" + slot.device;
    // Must follow the same default rule as ParsePortMap, since a base equal to the default is left
    // out of the text. A ttyUSB0 in COM2 at 0x2f8 is written without a base, and at 0x3e8 with
    // one. A base of 0 counts as not set.
    std::uint16_t base = RealBase(slot.device, root).value_or(ClassicBase(slot.kind, slot.number));
    if (slot.base != 0 && slot.base != base) text += "@" + HexText(slot.base);
  }
  return text;
}

std::optional<std::pair<SlotKind, int>> ParseSlotName(std::string_view text) {
  // Lower case is accepted, so lpt2 gives the parallel slot 2.
  std::string upper = Upper(text);
  if (auto n = SlotNumber(upper, "LPT")) return std::pair{SlotKind::Parallel, *n};
  if (auto n = SlotNumber(upper, "COM")) return std::pair{SlotKind::Serial, *n};
  return std::nullopt;
}

bool IsByteCableDevice(const std::string& device) {
  return device.starts_with("graylink:") || device == "silverlink" || device.starts_with("silverlink:");
}

// Expects a device text that CheckDevice would accept, as nothing is checked again here: strtoul,
// for one, turns bad digits into 0 without an error.
std::unique_ptr<PortDevice> MakePortDevice(SlotKind kind, const std::string& device) {
  if (device.starts_with("graylink:")) return MakeGrayLink(kind, device.substr(9));
  if (device == "silverlink") return MakeSilverLink(kind, "");
  if (device.starts_with("silverlink:")) return MakeSilverLink(kind, device.substr(11));
  if (IsVirtualLinkDevice(device)) return MakeVirtualDevice(kind, device);
  if (device.starts_with("io:"))
    return MakeRawIoDevice(kind, std::uint16_t(std::strtoul(device.c_str() + 3, nullptr, 16)));
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is the name. The
  // name alone chooses: a path whose last part does not start with parport is opened as a tty.
  std::string name = device.substr(device.rfind('/') + 1);
  if (name.starts_with("parport")) return MakePpdevDevice(kind, device);
  return MakeTtyDevice(kind, device);
}

std::string CableKindText(SlotKind kind, const std::string& device) {
  if (IsVirtualLinkDevice(device)) return "virtual link";
  // Must be tested before IsByteCableDevice, which is true for this prefix as well and would give
  // it the other cable's name.
  if (device.starts_with("graylink:")) return "GrayLink";
  if (IsByteCableDevice(device)) return "SilverLink";
  return kind == SlotKind::Parallel ? "parallel cable" : "serial cable";
}
