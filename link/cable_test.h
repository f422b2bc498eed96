// The parallel cable test and the search for the LPT port the cable is on.
// Both need the calculator unplugged or switched off, so that each line
// carries only what the PC drives. The probe, its diagnosis and the search
// touch no screen; the two menu commands at the bottom show their results.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What one probe of a parallel port saw: the status register (AND 0x30)
// after each of the four steps, which write 0, 1, 2 and 3 to the data
// register, and why the port's device could not be opened or stopped
// working (empty when neither: such a device reads as a cable with nothing
// attached).
struct CableProbe {
  std::array<std::uint8_t, 4> readings{};
  std::string deviceError;
  bool operator==(const CableProbe&) const = default;
};

// A working cable with nothing at its far end: each line shows the PC's drive.
inline constexpr std::array<std::uint8_t, 4> WorkingCableReadings = {0x00, 0x20, 0x10, 0x30};

// Runs the four steps on the parallel port at this base, 1 ms apart, and
// leaves the port at 3 (idle) whatever it reads.
CableProbe ReadCableLines(std::uint16_t base);
bool CableWorks(const CableProbe& probe);

// ReadCableLines, then whether the cable works.
bool ProbeCable(std::uint16_t base);

// What a failed probe says about the cable, in lines a user can act on
// (joined by '\n', each short enough for a message box); empty when the
// cable works.
std::string DiagnoseCable(const CableProbe& probe);

// Probes the LPT ports of the BIOS table in order, skipping absent ones,
// and gives the base of the first one where the cable works. Changes
// nothing but the data registers of the ports probed. Devices that could
// not be opened never count as found; their reasons go to deviceErrors.
std::optional<std::uint16_t> FindCablePort(std::vector<std::string>* deviceErrors = nullptr);

// The "~Test Parallel Link Cable" command: probes lptBase, whichever cable
// is chosen.
void TestCable();

// The "~Autodetect Link Cable Port" command; when the cable is found it sets
// lptBase and nothing else of LinkPort.
void DetectCablePort();
