#!/usr/bin/env bash
# The display options of the real program in a private tmux server: 80x50
# in a 25-row terminal shows the notice with the rows it needs and the
# screen once the terminal is that tall, or Alt+1 back to 25 rows; back to 80x25 and to the standard
# font, the screen is redrawn each time.
# Usage: options_tmux_test.sh <path to tessaro>
set -u

bin=${1:?usage: $0 <tessaro binary>}

sock="tessaro-options-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux

line_shows() { screen | sed -n "$1p" | grep -qF -- "$2"; }
wait_line() { retry line_shows "$1" "$2" || fail "line $1 never showed \"$2\""; }

start_program "TESSARO_PORTS= $bin"
wait_for "No LPT or COM ports present!"
close_box "No LPT or COM ports present!"

# Alt+5: 80x50, 8 pixels per character. The 25-row terminal is too small.
tm send-keys -t t M-5
wait_for "80 columns by 50 rows"
hides "Tessaro v1.2" || fail "the screen shows behind the notice"
shows "Alt+1 or Alt+2 goes back to 80x25, F10 opens the menus." || fail "the notice gives no way back"

# F10 opens the menus over the notice: the screen's top shows while they
# are open, and Esc gives the notice back.
tm send-keys -t t F10
wait_for "Tessaro v1.2"
hides "This window is too small" || fail "F10: the notice hides the open menu"
tm send-keys -t t Escape
wait_for "80 columns by 50 rows"

# A terminal that cannot grow still has the way back: Alt+1 gives the 25-row
# screen, while other keys stay dropped. Then 80x50 again.
tm send-keys -t t M-1
wait_for "Tessaro v1.2"
hides "This window is too small" || fail "the notice stayed after Alt+1"
tm send-keys -t t M-5
wait_for "80 columns by 50 rows"

# Once the terminal has 50 rows the program goes on: the main window in its
# place (its title on line 2), the desktop below it.
tm resize-window -t t -x 80 -y 50
wait_line 2 "Tessaro v1.2"
hides "This window is too small" || fail "the notice stayed"
[ -z "$(screen | sed -n 30p | tr -d ' ')" ] || fail "line 30 is not the desktop"

# Alt+2: back to 80x25, shown in the middle of the 50-row terminal.
tm send-keys -t t M-2
wait_line 14 "Tessaro v1.2"
line_shows 2 "Tessaro v1.2" && fail "the 50-row screen stayed"

# Ctrl+S: the standard font draws the frames with the terminal's own
# line-drawing set instead of the kit's double lines.
line_shows 14 "╔═[" || fail "the graphical font's frame is missing"
tm send-keys -t t C-s
wait_line 14 "┌─["
tm send-keys -t t M-o
wait_for "x Standard font"
shows "x Full screen" || fail "the full-screen mark is gone"
shows "x Text mode 80x25, 9 pixels per character" || fail "the text-mode mark did not come back to 80x25"
tm send-keys -t t Escape
wait_gone "Standard font"

tm send-keys -t t Escape
expect_exit_zero
