#!/usr/bin/env bash
# The real program in terminals as users have them, in a private tmux
# server on a PC with no link ports: the common 80x24 size, a window made
# too small and back while keys are pressed, a monochrome vt100 (whose
# terminfo strings carry padding), and terminals it cannot run in.
# Usage: terminal_program_tmux_test.sh <path to tessaro>
set -u

bin=${1:?usage: $0 <tessaro binary>}
export TESSARO_PORTS=

sock="tessaro-terminal-program-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_work

# The attributes (bold, reverse, underline) of the cell where a text first
# starts on the screen, read from tmux's escape-coded capture.
attributes_at() {
  tm capture-pane -p -e -t t | perl -CSD -e '
    my $want = shift;
    my ($bold, $reverse, $underline) = (0, 0, 0);
    while (my $line = <STDIN>) {
      my ($plain, @cells) = ("");
      while ($line =~ /\G(?:\e\[([0-9;]*)m|(.))/gcs) {
        if (defined $1) {
          for my $code (split /;/, ($1 eq "" ? "0" : $1)) {
            if ($code == 0) { ($bold, $reverse, $underline) = (0, 0, 0) }
            elsif ($code == 1) { $bold = 1 }
            elsif ($code == 4) { $underline = 1 }
            elsif ($code == 7) { $reverse = 1 }
            elsif ($code == 22) { $bold = 0 }
            elsif ($code == 24) { $underline = 0 }
            elsif ($code == 27) { $reverse = 0 }
          }
        } else {
          $plain .= $2;
          push @cells, "bold=$bold reverse=$reverse underline=$underline";
        }
      }
      my $at = index($plain, $want);
      if ($at >= 0) { print $cells[$at], "\n"; exit 0 }
    }
    exit 1' "$1"
}

# A plain shell in an 80x24 pane, the size most terminals start with.
start_shell -y 24

# Starts the program with a terminal type, its process id kept in a file;
# the shell prints its exit code afterwards. Markers the shell prints are
# typed with an empty quote inside so that the command line never matches.
# The pane is cleared first, and seen cleared, so that the last run's
# "EXIT=" is never taken for this one's.
start() {
  rm -f "$work/pid"
  tm send-keys -t t "clear" Enter
  wait_gone "EXIT="
  tm send-keys -t t "TERM=$1 sh -c 'echo \$\$ >$work/pid; exec $bin'; echo \"EXIT\"\"=\$?\"" Enter
}

# 80x24: the main window shows whole (only the desktop's last row is cut).
start tmux-256color
wait_for "No LPT or COM ports present!"
shows "too small" && fail "80x24 counts as too small"
tm send-keys -t t Enter
wait_for "Recieve a file from the calculator."
shows "Tessaro v1.2" || fail "no main window title on 80x24"
shows "Exit" || fail "no Exit button on 80x24"

# Too small: the notice hides the screen and keys do nothing until it fits
# again (x, Alt+X and Esc would each end the program).
tm resize-window -t t -x 70 -y 20
wait_for "This window is too small."
tm send-keys -t t x Enter M-x Escape
tm resize-window -t t -x 80 -y 24
wait_for "Recieve a file from the calculator."
shows "EXIT=" && fail "a key pressed while the notice was shown ended the program"
# Still running and answering: a menu opens and closes.
tm send-keys -t t M-f
wait_for "Alt+R"
tm send-keys -t t Escape
wait_gone "Alt+R"
tm send-keys -t t Escape
wait_for "EXIT=0"

# The mouse in an xterm: a click opens the File menu; motion reported as
# button 1's without a press held (as rxvt-unicode reports any motion),
# over the menu's Exit item, only highlights it; Esc then closes the menu.
start xterm-256color
wait_for "No LPT or COM ports present!"
tm send-keys -t t Enter
wait_for "Recieve a file from the calculator."
at() {  # the 1-based row and column where a text first shows
  screen | awk -v text="$1" 'index($0, text) { print NR, index($0, text); exit }'
}
read -r row column <<<"$(at " File ")"
[ -n "$row" ] || fail "no File menu title"
column=$((column + 1))
# The click as a hand makes it: press, a little drag, release.
tm send-keys -t t -H $(printf '\033[<0;%d;%dM\033[<32;%d;%dM\033[<0;%d;%dm' "$column" "$row" \
  $((column + 1)) "$row" $((column + 1)) "$row" | od -An -tx1)
wait_for "Alt+X"
read -r row column <<<"$(at "Alt+X")"
tm send-keys -t t -H $(printf '\033[<32;%d;%dM\033[<32;%d;%dM' $((column - 4)) "$row" $((column - 3)) "$row" | od -An -tx1)
wait_for "Exit Tessaro"
shows "EXIT=" && fail "motion without a press chose Exit"
shows "Alt+R" || fail "motion without a press closed the menu"
tm send-keys -t t Escape
wait_gone "Alt+R"
shows "EXIT=" && fail "Esc after the motion ended the program"
tm send-keys -t t Escape
wait_for "EXIT=0"

# vt100: monochrome, and its terminfo strings hold padding ("$<50>"), which
# must never reach the screen: neither on exit nor after SIGTERM. It has no
# alternate screen, so the program's screen is cleared on the way out.
if infocmp vt100 >/dev/null 2>&1; then
  start vt100
  wait_for "No LPT or COM ports present!"
  tm send-keys -t t Enter
  wait_for "Recieve a file from the calculator."
  tm send-keys -t t M-f
  wait_for "Alt+R"
  highlighted=$(attributes_at "Alt+R")
  for other in "Alt+S" "Alt+X"; do
    [ "$(attributes_at "$other")" != "$highlighted" ] ||
      fail "vt100: the highlighted menu row looks like the row of $other ($highlighted)"
  done
  tm send-keys -t t Escape
  wait_gone "Alt+R"
  tm send-keys -t t Escape
  wait_for "EXIT=0"
  shows '$<' && fail "vt100: padding text left on the screen after exit"
  shows "Tessaro v1.2" && fail "vt100: the program's screen stayed behind after exit"

  start vt100
  wait_for "No LPT or COM ports present!"
  retry test -s "$work/pid" || fail "no process id"
  kill -TERM "$(cat "$work/pid")"
  wait_for "EXIT=143"
  shows '$<' && fail "vt100: padding text left on the screen after SIGTERM"
  shows "Tessaro v1.2" && fail "vt100: the program's screen stayed behind after SIGTERM"
else
  echo "note: no terminfo entry for vt100, skipped"
fi

# Terminals the program cannot run in: it says why.
for case in "no-such-terminal:the terminal type \"no-such-terminal\" is unknown" \
  "dumb:the terminal \"dumb\" cannot place the cursor"; do
  start "${case%%:*}"
  wait_for "EXIT=1"
  shows "The display cannot be started: ${case#*:}." || fail "TERM=${case%%:*}: no reason given"
done

echo "the program in tmux terminals: all checks passed"
