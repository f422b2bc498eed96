// The LCD capture: asks the calculator for its screen, which is then the
// held capture (held_capture.h) until the next capture or program exit.
// The capture layer (capture/: the capture, the live view, the viewer and
// the picture files) stands on the link layer; what it shows the user goes
// through capture_ui.h, which the shell does.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "capture/lcd_image.h"
#include "link/packet.h"

// The "~Get LCD Capture" command. The held capture is replaced only by a
// complete new one: a failed or aborted capture keeps it.
void CaptureLcd();
// The same, with the screen going to arrived as soon as it came whole,
// before the PC's acknowledge goes out, so that work on it can start
// meanwhile; whether the capture went through is known only once this
// returns.
void CaptureLcd(const std::function<void(LcdImage)>& arrived);

// One screen dump, with no user interface: the screen request, the
// calculator's acknowledge, its screen, the PC's acknowledge. Every capture
// (the command, the live view, ti85-link) goes through it.
struct ScreenDump {
  // The screen, exactly one LCD's worth of data; also when only the last
  // acknowledge was cut short.
  std::unique_ptr<LinkPacket> screen;
  // Empty when the dump went through; else what the capture tells the user.
  std::string failure;
  // A key press, a time-out, the device failing or the link layer giving
  // up (a packet no TI-85 sends) broke the exchange off, as opposed to a
  // reply that was wrong.
  bool stopped = false;
  // Of those, a key press.
  bool byKey = false;
  // Broken off where the calculator may still hold a line: ResetLine.
  bool resetLine = false;
};
// TransferProgress moves while the screen's data arrive when withProgress;
// arrived as for CaptureLcd.
ScreenDump DumpScreen(bool withProgress, const std::function<void(LcdImage)>& arrived = {});
