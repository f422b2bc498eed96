#include "link/cable_test.h"

#include "link/cable.h"

#include "link/link_ui.h"
#include "link/port_select.h"
#include "platform/hex_text.h"
#include "platform/link_lines.h"
#include "platform/machine.h"

namespace {

constexpr char CheckText[] =
    "Make sure the link cable is not\nplugged into your calculator or\nyour calculator is turned off!";

// One line of the cable: its bit in the data register, its bit in the
// status register, and its name as a user finds it on the cable.
struct CableLine {
  std::uint8_t drive;
  std::uint8_t status;
  const char* name;
};
constexpr CableLine LineA = {LinkLine::A, LineBits::A, "Line A (white)"};
constexpr CableLine LineB = {LinkLine::B, LineBits::B, "Line B (red)"};

// How one line answered the four steps: in how many of the two steps where
// the PC released it it read low (something else pulls it), and in how many
// of the two where the PC pulled it it read high (the pull never arrives).
struct LineLook {
  int lowWhenReleased = 0;
  int highWhenPulled = 0;
  bool follows() const { return lowWhenReleased == 0 && highWhenPulled == 0; }
  bool staysHigh() const { return lowWhenReleased == 0 && highWhenPulled == 2; }
  bool staysLow() const { return lowWhenReleased == 2 && highWhenPulled == 0; }
};

LineLook Look(const CableProbe& probe, const CableLine& line) {
  LineLook look;
  for (std::uint8_t value = 0; value < 4; ++value) {
    const bool released = (value & line.drive) != 0;
    const bool high = (probe.readings[value] & line.status) != 0;
    if (released && !high) ++look.lowWhenReleased;
    if (!released && high) ++look.highWhenPulled;
  }
  return look;
}

std::string HeldLowText(const CableLine& line) {
  return std::string(line.name) +
         " stays low when the PC releases it.\n"
         "Switch the calculator off or unplug the\n"
         "cable from it; if the line still stays low,\n"
         "the cable has a short: check its wiring.";
}

std::string Join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "\n" + b; }

}  // namespace

CableProbe ReadCableLines(std::uint16_t base) {
  CableProbe probe;
  // The device opens (or opens again after it failed) before the steps: one
  // that cannot be used reads as a cable with nothing attached, which would
  // pass, so its reason is the result. The steps still run.
  probe.deviceError = OpenPort(base);
  // A look, which moves no line: line changes left from before (an offer
  // given up) are read past.
  SettledLines(std::uint16_t(base + 1));
  for (std::uint8_t value = 0; value < 4; ++value) {
    PortWrite(base, value);
    DelayMs(1);
    probe.readings[value] = PortRead(std::uint16_t(base + 1)) & LineBits::Both;
  }
  // A device that stopped working during the steps read as a cable with
  // nothing attached, which looks like a working one.
  if (probe.deviceError.empty() && PortFailed()) probe.deviceError = TakePortFailure();
  return probe;
}

bool CableWorks(const CableProbe& probe) {
  return probe.deviceError.empty() && probe.readings == WorkingCableReadings;
}

bool ProbeCable(std::uint16_t base) { return CableWorks(ReadCableLines(base)); }

std::string DiagnoseCable(const CableProbe& probe) {
  if (!probe.deviceError.empty()) return probe.deviceError;
  if (CableWorks(probe)) return "";
  const LineLook a = Look(probe, LineA), b = Look(probe, LineB);
  if (a.staysHigh() && b.staysHigh())
    return "Neither line follows the PC: the cable is not\n"
           "plugged into this port, or it is on another\n"
           "one. Check the plug, or let Autodetect Link\n"
           "Cable Port find it.";
  if (probe.readings == std::array<std::uint8_t, 4>{0x00, 0x10, 0x20, 0x30})
    return "Lines A (white) and B (red) are swapped:\ncheck the cable's wiring.";
  if (a.lowWhenReleased || b.lowWhenReleased) {
    // One line held low for good, the other fine: the calculator holding
    // it, or a short in the cable. Anything else is a far end that answers.
    if (a.staysLow() && b.follows()) return HeldLowText(LineA);
    if (b.staysLow() && a.follows()) return HeldLowText(LineB);
    return "Something at the far end pulls the lines low:\n"
           "the calculator is probably still switched on.\n"
           "Switch it off (2nd, ON) or unplug the cable\n"
           "from it, and test again.";
  }
  std::string text;
  for (const auto& [look, line] : {std::pair{a, LineA}, std::pair{b, LineB}}) {
    if (look.staysHigh())
      text = Join(text, std::string(line.name) + " stays high when the PC pulls it\nlow: check the cable's wiring.");
    else if (!look.follows())
      text = Join(text, std::string(line.name) + " does not always follow the PC:\ncheck that the cable's plugs sit firmly.");
  }
  return text;
}

std::optional<std::uint16_t> FindCablePort(std::vector<std::string>* deviceErrors) {
  for (int n = 1; n <= 4; ++n) {
    const std::uint16_t base = ReadBiosWord(BiosLptTable + 2 * (n - 1));
    if (base == 0) continue;
    const CableProbe probe = ReadCableLines(base);
    if (CableWorks(probe)) return base;
    if (!probe.deviceError.empty() && deviceErrors) deviceErrors->push_back(probe.deviceError);
  }
  return std::nullopt;
}

// The start both commands share: a parallel port to probe, the reminder to
// switch the calculator off, then the busy pointer and a moment's pause.
// False, after telling the user, when there is no LPT port.
static bool StartCableCheck(const char* title) {
  // Both commands probe the parallel cable only; a byte cable runs the
  // line handshake inside itself, out of the PC's reach.
  if (ByteCableChosen())
    ShowLinkInfo(title, "COM" + std::to_string(LinkPort.comNumber) +
                            " holds a byte cable (GrayLink or SilverLink), which this command does not probe: it "
                            "checks a parallel link cable on an LPT port only.");
  if (LinkPort.lptCount == 0) {
    ShowLinkError("No LPT ports present!");
    return false;
  }
  ShowLinkInfo(title, CheckText);
  SetLinkBusy(true);
  DelayMs(300);
  return true;
}

void TestCable() {
  if (!StartCableCheck("Link Test")) return;
  const CableProbe probe = ReadCableLines(LinkPort.lptBase);
  SetLinkBusy(false);
  if (CableWorks(probe))
    ShowLinkInfo("Link Test Results", "Link cable is working properly!\n");
  else
    ShowLinkFailure("Link Test Results", "Link cable is not working properly!\n\n" + DiagnoseCable(probe));
}

void DetectCablePort() {
  if (!StartCableCheck("Link Detection")) return;
  std::vector<std::string> deviceErrors;
  const std::optional<std::uint16_t> found = FindCablePort(&deviceErrors);
  SetLinkBusy(false);
  if (found) {
    ShowLinkInfo("Link Detection Results", "Link cable found at port: " + HexText(*found));
    LinkPort.lptBase = *found;
    return;
  }
  std::string text = "Link cable not found!\n";
  for (const std::string& why : deviceErrors) text += "\n" + why;
  ShowLinkFailure("Link Detection Results", text);
}
