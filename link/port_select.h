// Which port, and so which kind of link cable, every link operation uses.
// Startup fills the record from the BIOS port tables; the port radio buttons
// of the "Set Link Port" window change it.
#pragma once

#include <cstdint>
#include <string>

enum class CableKind : std::uint16_t { Parallel = 0, Serial = 1 };

// Every field is 0 at program start, which reads as parallel with nothing
// chosen. At most one of lptNumber and comNumber is non-zero.
struct LinkPortState {
  std::uint16_t lptBase = 0;
  std::uint16_t lptNumber = 0;  // 1..4, 0 = no LPT port chosen
  std::uint16_t lptCount = 0;   // LPT ports found at startup
  std::uint16_t comBase = 0;
  std::uint16_t comNumber = 0;  // 1..4, 0 = no COM port chosen
  std::uint16_t comCount = 0;   // COM ports found at startup
  CableKind cableKind = CableKind::Parallel;
  bool operator==(const LinkPortState&) const = default;
};

// The one record of the port in use.
extern LinkPortState LinkPort;

// Startup: count the ports present, choose the first one (LPT1..LPT4, then
// COM1..COM4), select its radio button and enable the buttons of present ports.
void DiscoverParallelPorts();
void DiscoverSerialPorts();

// The port map changed: every field back to 0 and every port radio button
// disabled, for the discovery to run again.
void ForgetPorts();

// Chooses the port of that name ("LPT1".."COM4") as its radio button does;
// false, changing nothing, when it is not present.
bool ChoosePortByName(const std::string& name);

// Select handlers of the radio buttons "LPT~1".."LPT~4" and "~COM1".."COM4"
// (n = 1..4). They change the record and the address label, never the port.
void SelectParallelPort(int n);
void SelectSerialPort(int n);

// "Port address: 0x" and the base in lower-case hex without leading zeros.
std::string PortAddressText(std::uint16_t base);

// The base of the chosen port: comBase for the serial cable, else lptBase.
std::uint16_t ChosenPortBase();
