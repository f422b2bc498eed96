#include "capture/capture.h"

#include <memory>
#include <string>

#include "capture/capture_ui.h"
#include "capture/viewer.h"
#include "link/abort.h"
#include "link/cable.h"
#include "link/packet.h"

namespace {

// The packet in which the calculator sent its screen, kept whole; only its
// data is read again. None before the first capture; a capture that fails
// or is aborted leaves the last good one held.
std::unique_ptr<LinkPacket> LcdCapture;

// A key press (or the port's device failing) broke the exchange off
// somewhere the calculator may still hold a line: tell the user, then put
// the lines back to idle.
void AbortWithLineReset() {
  ShowCaptureError(AbortMessage());
  SetCaptureBusy(false);
  ResetLine();
}

void Fail(const char* text) {
  SetCaptureBusy(false);
  ShowCaptureError(text);
}

}  // namespace

void CaptureLcd() {
  if (!LinkPortReady()) return;
  SetCaptureBusy(true);
  SetCaptureStatus("Recieving LCD capture", 0);

  SendReply(Command::ScreenRequest);
  if (LinkAbort) {
    LinkAbort = 0;
    return AbortWithLineReset();
  }
  std::unique_ptr<LinkPacket> reply = ReceivePacket();
  if (!reply) return AbortWithLineReset();
  if (reply->machineId != MachineId::Ti85) return Fail("Error: Calculator is not a TI-85!\n");
  if (reply->commandId != Command::Acknowledge) return Fail("Error recieving LCD capture!\n");
  reply.reset();

  std::unique_ptr<LinkPacket> screen = ReceivePacketWithProgress();
  if (!screen) {
    ShowCaptureError(AbortMessage());
    SetCaptureBusy(false);
    return;
  }
  // The viewer and the writers read exactly one screen's worth of data.
  if (screen->data.size() != LcdImageBytes) return Fail("Error recieving LCD capture!\n");
  LcdCapture = std::move(screen);

  SendReply(Command::Acknowledge);
  if (LinkAbort) {
    // The image arrived whole and stays held, but is neither shown nor
    // announced in the menu.
    LinkAbort = 0;
    return AbortWithLineReset();
  }
  SetCaptureBusy(false);
  ViewCapture();
  EnableCaptureItems();
}

void FreeCapture() { LcdCapture.reset(); }

std::optional<LcdImage> HeldCapture() {
  if (!LcdCapture || LcdCapture->data.size() != LcdImageBytes) return std::nullopt;
  return LcdImage(LcdCapture->data.data(), LcdImageBytes);
}
