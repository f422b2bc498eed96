// The sign that a transfer can no longer finish: the link has no time
// limit (only a key ends a wait), so once the calculator has been silent
// for 10 s the user is told under the progress bar, until bytes move again.
#pragma once

#include <cstdint>
#include <optional>

inline constexpr std::uint64_t SilenceNoticeMs = 10'000;
inline constexpr char SilenceNotice[] = "No answer from the calculator for 10 s: press a key to stop.";

// Who speaks first in a command: the calculator (a receive waits for its
// user to press SEND) or the PC (a screen request, a variable header).
enum class LinkOpener { Calculator, Pc };

// Watches the link for as long as it lives: one per command that talks to
// the calculator. When the calculator opens the exchange, the waiting
// before its first byte (its user not started yet) is no silence; when the
// PC opens it, the silence counts from the start, since the PC has asked.
// The notice is gone when the watch ends.
class LinkSilenceWatch {
 public:
  explicit LinkSilenceWatch(LinkOpener opener);
  ~LinkSilenceWatch();
  LinkSilenceWatch(const LinkSilenceWatch&) = delete;
  LinkSilenceWatch& operator=(const LinkSilenceWatch&) = delete;
};

// A byte went over the cable: the silence starts again, a notice shown goes.
void LinkByteMoved();
// When the last byte went over the cable (on NowMs); none before the first,
// and none again after ForgetLinkBytes.
std::optional<std::uint64_t> LastLinkByteMs();
void ForgetLinkBytes();
// Asked from every link wait: shows the notice once the watched link has
// been silent for SilenceNoticeMs.
void CheckLinkSilence();
