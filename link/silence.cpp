/*
 * Times the gap since the last byte while a LinkSilenceWatch lives, and puts up one notice, which
 * the next byte or the watch's end takes down.
 */
#include "link/silence.h"

#include "link/link_ui.h"
#include "platform/machine.h"

namespace {
bool watching = false;  // a command watches
bool moved = false;     // a byte has moved since it began
bool shown = false;
std::uint64_t lastMoveMs = 0;

void Clear() {
  // Spares the notice text a write for every byte moved.
  if (!shown) return;
  shown = false;
  ShowLinkNotice("");
}
}  // namespace

LinkSilenceWatch::LinkSilenceWatch() {
  watching = true;
  moved = false;
  Clear();
}

LinkSilenceWatch::~LinkSilenceWatch() {
  watching = false;
  moved = false;
  Clear();
}

void LinkByteMoved() {
  moved = true;
  lastMoveMs = NowMs();
  Clear();
}

void CheckLinkSilence() {
  if (!watching || !moved || shown || NowMs() - lastMoveMs < SilenceNoticeMs) return;
  shown = true;
  ShowLinkNotice(SilenceNotice);
}
