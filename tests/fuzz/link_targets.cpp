// Fuzzing what arrives from outside the program's files: bytes from the
// calculator's end of the cable, the TESSARO_PORTS text, the settings file
// and the command line of ti85-link.
#include <string>
#include <string_view>

#include "link/abort.h"
#include "link/packet.h"
#include "link/port_select.h"
#include "platform/byte_fields.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/port_map.h"
#include "platform/settings_file.h"
#include "platform/test_machine.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/byte_far_end.h"
#include "tools/ti85_link/link_options.h"

// The first byte picks the cable (bit 0: serial), the next two a bit count
// after which the calculator stops moving its lines (0: never); the rest is
// what it sends, bit by bit through the test machine's far end, packets or
// not. The PC receives packets until one is broken off: a key press stands
// in for the user once the calculator has nothing more to say, so a packet
// cut short anywhere, even inside a byte, ends. Every packet taken has its
// length and a matching checksum.
void FuzzPacket(std::span<const std::uint8_t> input) {
  if (input.size() < 3) return;
  const bool serial = input[0] & 1;
  const std::uint16_t stallAt = ReadLe16(input, 1);
  std::span<const std::uint8_t> wire = input.subspan(3);

  TestMachine machine;
  UseMachine(machine);
  ClearInput();
  ByteFarEnd calc;
  calc.send({wire.begin(), wire.end()});
  if (stallAt != 0) calc.stallAfterBits(stallAt);
  constexpr std::uint16_t base = 0x378;
  machine.setLpt(1, serial ? 0 : base);
  machine.setCom(1, serial ? base : 0);
  machine.plugCable(base, serial ? TestMachine::PortKind::Serial : TestMachine::PortKind::Parallel, &calc);
  LinkPort = LinkPortState{};
  LinkPort.cableKind = serial ? CableKind::Serial : CableKind::Parallel;
  LinkPort.lptBase = LinkPort.comBase = base;
  LinkPort.lptCount = serial ? 0 : 1;
  LinkPort.comCount = serial ? 1 : 0;
  LinkPort.lptNumber = serial ? 0 : 1;
  LinkPort.comNumber = serial ? 1 : 0;
  LinkAbort = 0;

  // Each resend request may take a key too, and needs six bytes at least.
  const std::size_t keys = wire.size() / 6 + 2;
  for (std::size_t packets = 0; packets <= wire.size() / 4; ++packets) {
    for (std::size_t k = 0; k < keys; ++k) PushKey(Key::Esc);
    std::unique_ptr<LinkPacket> packet = ReceivePacket();
    ClearInput();
    if (!packet) {
      FUZZ_CHECK(LinkAbort == 0);
      break;
    }
    if (!packet->data.empty()) {
      FUZZ_CHECK(packet->data.size() == packet->length);
      FUZZ_CHECK(ByteSum(packet->data) == packet->checksum);
    }
  }
}

// Any TESSARO_PORTS text: slots or one line that names the bad entry. The
// system paths it reads for default bases lie under a root that holds
// nothing, so that no run depends on this machine.
void FuzzPortMap(std::span<const std::uint8_t> input) {
  std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  std::string error;
  std::optional<std::vector<PortSlot>> slots = ParsePortMap(text, "/nonexistent-fuzz-root", error);
  if (!slots) {
    FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
    return;
  }
  for (const PortSlot& slot : *slots) {
    FUZZ_CHECK(slot.number >= 1 && slot.number <= 4);
    SlotName(slot.kind, slot.number);
  }
}

// ti85-link's command line, the arguments separated by zero bytes: options
// or one reason, and options that hold together.
void FuzzLinkOptions(std::span<const std::uint8_t> input) {
  std::vector<std::string> args(1);
  for (std::uint8_t byte : input) {
    if (byte == 0)
      args.emplace_back();
    else
      args.back() += char(byte);
  }
  std::string why;
  std::optional<LinkOptions> options = ParseLinkOptions(args, &why);
  if (!options) {
    FUZZ_CHECK(!why.empty());
    return;
  }
  if (options->help || options->version) return;
  FUZZ_CHECK(options->count >= 0);
  FUZZ_CHECK(options->timeoutSeconds >= 0);
  if (options->job == LinkOptions::Send) FUZZ_CHECK(!options->files.empty());
}

// Any settings file: each problem is one line that names the file and the
// line. After a save of all three keys it reads back with no problem and
// with the values saved, whatever else it held.
void FuzzSettingsFile(std::span<const std::uint8_t> input) {
  const std::string text(reinterpret_cast<const char*>(input.data()), input.size());
  const std::string root = "/nonexistent-fuzz-root";
  SettingsFile file = ParseSettingsText(text, "f", root);
  FUZZ_CHECK(file.problems.size() == file.problemLines.size());
  for (const std::string& problem : file.problems)
    FUZZ_CHECK(problem.starts_with("f:") && problem.find('\n') == std::string::npos);
  const std::string saved = UpdatedSettingsText(text, {"LPT1=virtual:/s", "COM1", "off"}, root);
  SettingsFile again = ParseSettingsText(saved, "f", root);
  FUZZ_CHECK(again.problems.empty());
  FUZZ_CHECK(again.slots == (std::vector<PortSlot>{{SlotKind::Parallel, 1, "virtual:/s", 0x378}}));
  FUZZ_CHECK(again.portSlot == "COM1" && !again.pauseOn);
}
