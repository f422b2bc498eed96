#include "capture/capture.h"

#include <memory>
#include <string>

#include "capture/capture_ui.h"
#include "capture/held_capture.h"
#include "capture/viewer.h"
#include "link/abort.h"
#include "link/cable.h"
#include "link/quiet_line.h"
#include "link/silence.h"
#include "platform/phase_times.h"

namespace {

ScreenDump Broken(bool resetLine, std::unique_ptr<LinkPacket> screen = nullptr) {
  ScreenDump dump;
  dump.screen = std::move(screen);
  // The device's reason when it failed, or the link layer's when it gave
  // up; else the key's (or the time-out's) "User Abort!".
  const std::string reason = AbortMessage("");
  dump.failure = reason.empty() ? AbortMessage() : reason;
  dump.stopped = true;
  dump.byKey = reason.empty() && !LinkTimedOut;
  dump.resetLine = resetLine;
  return dump;
}

ScreenDump Refused(const char* text) {
  ScreenDump dump;
  dump.failure = text;
  return dump;
}

}  // namespace

ScreenDump DumpScreen(bool withProgress, const std::function<void(LcdImage)>& arrived) {
  if (!AwaitQuietLine(LinkOpener::Pc)) {
    LinkAbort = 0;
    return Broken(false);
  }
  SendReply(Command::ScreenRequest);
  if (LinkAbort) {
    LinkAbort = 0;
    return Broken(true);
  }
  std::unique_ptr<LinkPacket> reply = ReceivePacket();
  if (!reply) return Broken(true);
  if (reply->machineId != MachineId::Ti85) return Refused("Error: Calculator is not a TI-85!\n");
  if (reply->commandId != Command::Acknowledge) return Refused("Error recieving LCD capture!\n");
  reply.reset();

  std::unique_ptr<LinkPacket> screen = withProgress ? ReceivePacketWithProgress() : ReceivePacket();
  if (!screen) return Broken(false);
  // The viewer and the writers read exactly one screen's worth of data.
  if (screen->data.size() != LcdImageBytes) return Refused("Error recieving LCD capture!\n");

  if (arrived) arrived(LcdImage(screen->data.data(), LcdImageBytes));
  SendReply(Command::Acknowledge);
  if (LinkAbort) {
    LinkAbort = 0;
    return Broken(true, std::move(screen));
  }
  ScreenDump dump;
  dump.screen = std::move(screen);
  return dump;
}

void CaptureLcd(const std::function<void(LcdImage)>& arrived) {
  if (!LinkPortReady()) return;
  NotePhase("port ready");
  LinkSilenceWatch silence(LinkOpener::Pc);
  SetCaptureBusy(true);
  SetCaptureStatus("Recieving LCD capture", 0);

  ScreenDump dump = DumpScreen(true, arrived);
  // An image that arrived whole is held even when the last acknowledge
  // was cut short, but is then neither shown nor announced in the menu.
  // Without one the last good capture stays.
  if (dump.screen) HoldCapture(std::move(dump.screen));
  if (dump.resetLine) {
    ShowCaptureError(dump.failure);
    SetCaptureBusy(false);
    ResetLine();
    return;
  }
  if (dump.stopped) {
    ShowCaptureError(dump.failure);
    SetCaptureBusy(false);
    return;
  }
  SetCaptureBusy(false);
  if (!dump.failure.empty()) {
    ShowCaptureError(dump.failure);
    return;
  }
  ViewCapture();
  EnableCaptureItems();
}

void CaptureLcd() { CaptureLcd({}); }
