/*
 * Times the silence of a watched link in file-wide state that the watch's constructor and
 * destructor, the moved bytes and the polled check all share, with the notice shown at most once
 * per silence.
 */
#include "link/silence.h"

#include "link/link_ui.h"
#include "platform/machine.h"

namespace {
bool watching = false;  // a command watches
bool counting = false;  // its silence counts: the PC asked, or a byte has moved
bool shown = false;
std::uint64_t silentSinceMs = 0;
std::optional<std::uint64_t> lastByteMs;

void Clear() {
  if (!shown) return;
  shown = false;
  ShowLinkNotice("");
}
}  // namespace

LinkSilenceWatch::LinkSilenceWatch(LinkOpener opener) {
  watching = true;
  counting = opener == LinkOpener::Pc;
  silentSinceMs = NowMs();
  Clear();
}

LinkSilenceWatch::~LinkSilenceWatch() {
  watching = false;
  counting = false;
  Clear();
}

void LinkByteMoved() {
  counting = true;
  silentSinceMs = NowMs();
  lastByteMs = silentSinceMs;
  Clear();
}

std::optional<std::uint64_t> LastLinkByteMs() { return lastByteMs; }
void ForgetLinkBytes() { lastByteMs.reset(); }

void CheckLinkSilence() {
  // Silence begun at 2000 ms: a check at 11999 (9999 elapsed) returns, one at 12000 shows the
  // notice.
  if (!watching || !counting || shown || NowMs() - silentSinceMs < SilenceNoticeMs) return;
  shown = true;
  ShowLinkNotice(SilenceNotice);
}
