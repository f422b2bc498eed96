/*
 * Keeps the LinkPort record in step with the BIOS port tables and the port window's controls.
 * Discovery fills it, parallel before serial, since a COM port becomes the choice only while no
 * LPT port is chosen. Later selections read the table again and rewrite base, number, cable kind
 * and address label. Discovery adds to the counts, so ForgetPorts has to clear them before it runs
 * again.
 */
#include "link/port_select.h"

#include "link/link_ui.h"
#include "platform/hex_text.h"
#include "platform/machine.h"
#include "platform/port_map.h"

LinkPortState LinkPort;

namespace {
// Each table entry is a 16-bit word, so LPT3 is read at offset 4; a word of 0 marks an absent
// port.
std::uint16_t LptWord(int n) { return ReadBiosWord(BiosLptTable + 2 * std::uint32_t(n - 1)); }
std::uint16_t ComWord(int n) { return ReadBiosWord(BiosComTable + 2 * std::uint32_t(n - 1)); }
}  // namespace

void DiscoverParallelPorts() {
  for (int n = 1; n <= 4; ++n) {
    std::uint16_t base = LptWord(n);
    if (base == 0) continue;
    if (LinkPort.lptNumber == 0) {
      LinkPort.lptBase = base;
      LinkPort.lptNumber = std::uint16_t(n);
      SelectPortRadio(CableKind::Parallel, n);
    }
    ++LinkPort.lptCount;
    LinkPort.cableKind = CableKind::Parallel;
    EnablePortRadio(CableKind::Parallel, n);
  }
}

void DiscoverSerialPorts() {
  for (int n = 1; n <= 4; ++n) {
    std::uint16_t base = ComWord(n);
    if (base == 0) continue;
    // With no LPT port and COM2 the first present, COM2 is chosen; COM3 then only raises comCount
    // and gets its button enabled.
    if (LinkPort.comNumber == 0 && LinkPort.lptNumber == 0) {
      LinkPort.comBase = base;
      LinkPort.comNumber = std::uint16_t(n);
      LinkPort.cableKind = CableKind::Serial;
      SelectPortRadio(CableKind::Serial, n);
    }
    ++LinkPort.comCount;
    EnablePortRadio(CableKind::Serial, n);
  }
}

void ForgetPorts() {
  LinkPort = {};
  for (int n = 1; n <= 4; ++n) {
    EnablePortRadio(CableKind::Parallel, n, false);
    EnablePortRadio(CableKind::Serial, n, false);
  }
}

bool ChoosePortByName(const std::string& name) {
  std::optional<std::pair<SlotKind, int>> slot = ParseSlotName(name);
  if (!slot) return false;
  const auto [kind, n] = *slot;
  const CableKind cable = kind == SlotKind::Serial ? CableKind::Serial : CableKind::Parallel;
  if ((cable == CableKind::Serial ? ComWord(n) : LptWord(n)) == 0) return false;
  // The button's handler runs only when the button was not selected yet.
  SelectPortRadio(cable, n);
  // If the handler did run, this call just stores the same values again.
  if (cable == CableKind::Serial) {
    SelectSerialPort(n);
  } else {
    SelectParallelPort(n);
  }
  return true;
}

void SelectParallelPort(int n) {
  if (n < 1 || n > 4) return;
  LinkPort.lptBase = LptWord(n);
  LinkPort.lptNumber = std::uint16_t(n);
  // Clearing the other number keeps at most one non-zero; comBase stays, unused while cableKind is
  // Parallel.
  LinkPort.comNumber = 0;
  LinkPort.cableKind = CableKind::Parallel;
  SetPortAddressLabel(PortAddressText(LinkPort.lptBase));
}

void SelectSerialPort(int n) {
  if (n < 1 || n > 4) return;
  LinkPort.comBase = ComWord(n);
  LinkPort.comNumber = std::uint16_t(n);
  LinkPort.lptNumber = 0;
  LinkPort.cableKind = CableKind::Serial;
  SetPortAddressLabel(PortAddressText(LinkPort.comBase));
}

std::string PortAddressText(std::uint16_t base) {
  return "Port address: " + HexText(base);
}

std::uint16_t ChosenPortBase() {
  return LinkPort.cableKind == CableKind::Serial ? LinkPort.comBase : LinkPort.lptBase;
}
