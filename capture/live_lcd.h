// The live LCD: the calculator's screen captured again and again, each
// capture the ordinary screen dump (DumpScreen), until the user stops it.
// The program shows it full screen; ti85-link writes it to files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "capture/lcd_image.h"

// Each request waits this long for the calculator before it is made again
// (a calculator running a program, or in a menu, leaves it unanswered).
inline constexpr unsigned LiveRequestTimeoutMs = 2000;

// What a live run does with what comes. Every handler returns false to end
// the run.
struct LiveCaptures {
  // Each good screen, already the held capture, at NowMs() `ms`.
  std::function<bool(LcdImage image, std::uint64_t ms)> frame;
  // A request that failed, in a few words ("no answer", "Calculator is not
  // a TI-85", a device's reason); the next request follows.
  std::function<bool(const std::string& reason)> failure;
  // Asked between requests and pauses: the user wants it to end.
  std::function<bool()> stopAsked;
  // At least this long from one request to the next; 0: as fast as the
  // link goes.
  unsigned intervalMs = 0;
};

// Runs requests until a handler or a key press (in a wait of the link)
// ends it, then resets the lines. The link runs without the pause after
// each data byte meanwhile, since the screen is the calculator's own
// sending. The number of good screens.
int RunLiveCaptures(const LiveCaptures& run);

// The "L~ive LCD" command: the viewer's picture, replaced by each new
// capture, with the frame rate (and the last failure) on a line below it,
// until a key, or a click where the terminal reports one while the display
// is given up. The last picture received stays the held capture, for the
// view and save items.
void LiveLcd();
