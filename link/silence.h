// The sign that a transfer can no longer finish: the link has no time
// limit (only a key ends a wait), so once bytes have moved and then none
// moved for 10 s, the user is told under the progress bar, until bytes
// move again.
#pragma once

#include <cstdint>

inline constexpr std::uint64_t SilenceNoticeMs = 10'000;
inline constexpr char SilenceNotice[] = "No answer from the calculator for 10 s: press a key to stop.";

// Watches the link for as long as it lives: one per command that talks to
// the calculator. The waiting before the first byte (the calculator not
// started yet) is not watched; the notice is gone when it ends.
class LinkSilenceWatch {
 public:
  LinkSilenceWatch();
  ~LinkSilenceWatch();
  LinkSilenceWatch(const LinkSilenceWatch&) = delete;
  LinkSilenceWatch& operator=(const LinkSilenceWatch&) = delete;
};

// A byte went over the cable: the silence starts again, a notice shown goes.
void LinkByteMoved();
// Asked from every link wait: shows the notice once the watched link has
// been silent for SilenceNoticeMs.
void CheckLinkSilence();
