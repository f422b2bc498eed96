#include "capture/live_lcd.h"

#include <cstdio>
#include <deque>
#include <optional>

#include "capture/capture.h"
#include "capture/capture_ui.h"
#include "capture/held_capture.h"
#include "capture/view_frame.h"
#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"
#include "platform/input.h"
#include "platform/machine.h"

namespace {

// How long a run lets a calculator that answered wrongly, or a device that
// failed, settle before it asks again.
constexpr unsigned SettleAfterFailureMs = LiveRequestTimeoutMs;

// A capture message as a few words: "Error: Calculator is not a TI-85!\n"
// reads "Calculator is not a TI-85".
std::string ShortReason(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '!' || text.back() == '.')) text.pop_back();
  if (text.starts_with("Error: ")) text.erase(0, 7);
  return text;
}

// Waits until `until` on NowMs, looking for a stop all the while; true
// when one came.
bool WaitUnlessStopped(const LiveCaptures& run, std::uint64_t until) {
  while (NowMs() < until) {
    if (run.stopAsked()) return true;
    DelayMs(unsigned(std::min<std::uint64_t>(10, until - NowMs())));
  }
  return false;
}

}  // namespace

int RunLiveCaptures(const LiveCaptures& run) {
  const unsigned pause = DataBytePause();
  SetDataBytePause(0);
  SetLinkWaitLimit(LiveRequestTimeoutMs);
  int frames = 0;
  std::uint64_t nextRequest = NowMs();
  for (;;) {
    if (run.stopAsked() || WaitUnlessStopped(run, nextRequest)) break;
    const std::uint64_t requested = NowMs();
    nextRequest = requested + run.intervalMs;
    LinkTimedOut = false;
    ScreenDump dump = DumpScreen(false);
    // A screen that came whole counts, though its acknowledge was cut short.
    if (dump.screen) {
      HoldCapture(std::move(dump.screen));
      ++frames;
      if (!run.frame(*HeldCapture(), NowMs())) break;
    }
    if (dump.failure.empty()) continue;
    // The key that ended a wait ends the run.
    if (dump.byKey) break;
    if (dump.resetLine || dump.stopped) ResetLine();
    if (!run.failure(LinkTimedOut ? "no answer" : ShortReason(dump.failure))) break;
    // Asked again at once after a time-out, which has waited already.
    if (!LinkTimedOut) nextRequest = std::max(nextRequest, NowMs() + SettleAfterFailureMs);
  }
  ResetLine();
  SetLinkWaitLimit(0);
  LinkTimedOut = false;
  SetDataBytePause(pause);
  return frames;
}

namespace {

// Frames per second over the frames of the last two seconds, so that the
// figure falls to 0 while the calculator does not answer.
class FrameRate {
 public:
  void frameAt(std::uint64_t ms) { times.push_back(ms); }
  double perSecond(std::uint64_t now) {
    while (!times.empty() && now - times.front() > 2000) times.pop_front();
    if (times.size() < 2 || times.back() == times.front()) return 0;
    return double(times.size() - 1) * 1000.0 / double(times.back() - times.front());
  }

 private:
  std::deque<std::uint64_t> times;
};

void ShowStatus(double rate, const std::string& reason) {
  char line[64];
  std::snprintf(line, sizeof line, "Live LCD: %.1f frames/s", rate);
  SetFrameCaption(std::string(line) + (reason.empty() ? "" : " - " + reason) + " - any key ends");
}

}  // namespace

void LiveLcd() {
  if (!LinkPortReady()) return;
  SuspendCaptureScreen();
  SetVideoMode(0x13);
  if (std::optional<LcdImage> held = HeldCapture()) DrawCapture(*held, PutFramePixel);
  ShowStatus(0, "waiting for the calculator");
  FrameRate rate;
  LiveCaptures run;
  run.frame = [&](LcdImage image, std::uint64_t ms) {
    DrawCapture(image, PutFramePixel);
    rate.frameAt(ms);
    ShowStatus(rate.perSecond(ms), "");
    return true;
  };
  run.failure = [&](const std::string& reason) {
    ShowStatus(rate.perSecond(NowMs()), reason);
    return true;
  };
  // A key press or a click ends the view.
  run.stopAsked = [] {
    if (KeyWaiting()) {
      ReadKey();
      return true;
    }
    return TakeMousePress();
  };
  const int frames = RunLiveCaptures(run);
  SetVideoMode(0x03);
  ResumeCaptureScreen();
  if (frames > 0) EnableCaptureItems();
}
