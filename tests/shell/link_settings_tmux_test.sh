#!/usr/bin/env bash
# The link settings as a user keeps them, in the real program in a private
# tmux server: with TESSARO_PORTS unset, a settings file of the test's own
# names the ports (only virtual ones). In the Link Settings dialog the user
# puts a GrayLink on the virtual TI-85's pseudo-terminal in COM1, makes it
# the slot in use and saves; after a new start it is still there and the
# LCD comes over it. The command line wins over the file, and a bad line of
# the file is shown in a box at start.
# Usage: link_settings_tmux_test.sh <tessaro> <virtual-ti85>
set -u

[ $# = 2 ] || { echo "usage: $0 <tessaro> <virtual-ti85>"; exit 2; }
tessaro=$(realpath "$1") calc=$(realpath "$2")

sock="tessaro-settings-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_calculator "$calc"

start_calculator --graylink --no-offer --no-samples
retry test -s "$work/calc.out" || fail "the virtual TI-85 printed no tty"
tty=$(head -1 "$work/calc.out")
[ -c "$tty" ] || fail "the virtual TI-85 printed \"$tty\", which is no tty"

conf=$work/tessaro.conf
printf '# my link\nports = LPT1=virtual:%s   # nobody there\n' "$work/nobody.sock" >"$conf"
# The program with the test's settings file and no TESSARO_PORTS.
run() {
  tm kill-session -t t 2>/dev/null
  start_program -c "$work" "env -u TESSARO_PORTS TESSARO_CONFIG=$conf TERM=tmux-256color $tessaro $*"
}

run
# Nobody listens at the file's LPT1: the start says so, then the program runs.
wait_for "No virtual TI-85 at $work/nobody.sock"
tm send-keys -t t Enter
wait_for "Recieve a file from the calculator."

tm send-keys -t t C-k
wait_for "Link Settings"
wait_for "LPT1: virtual link, from $conf:2."
# COM1, its device typed by hand, the GrayLink, the slot in use, Save.
tm send-keys -t t Down Down Down Down M-d
tm send-keys -t t -l "$tty"
tm send-keys -t t M-g M-u
wait_for "COM1 GrayLink"
tm send-keys -t t M-v
wait_gone "Link Settings"
hides "Error!" || fail "saving the settings showed an error"
grep -qxF "ports = LPT1=virtual:$work/nobody.sock,COM1=graylink:$tty   # nobody there" "$conf" ||
  fail "the file does not hold the GrayLink: $(cat "$conf")"
grep -qxF "port = COM1" "$conf" || fail "the file does not name COM1: $(cat "$conf")"
head -1 "$conf" | grep -qxF "# my link" || fail "the file lost its comment: $(cat "$conf")"
tm send-keys -t t Escape
expect_exit_zero

# A new start: COM1 with the GrayLink, in use, and the LCD comes over it.
run
wait_for "Recieve a file from the calculator."
hides "Error!" || fail "the start with the saved file showed an error"
tm send-keys -t t C-k
# The dot marks the slot in use.
wait_for "•COM1 GrayLink       $tty"
tm send-keys -t t Escape
wait_gone "Link Settings"
tm send-keys -t t C-l
wait_for "⠀⠀⠀⠀⠀⠀⠀⠀"
# Logged once the PC's acknowledge, sent before the picture shows, arrives.
retry grep -qF "screen sent" "$calc_log" || fail "the LCD did not come over the GrayLink"
tm send-keys -t t q
wait_for "Recieve a file from the calculator."
tm send-keys -t t Escape
expect_exit_zero

# The command line wins over the file: --port LPT1 starts with LPT1.
run --port LPT1
wait_for "No virtual TI-85 at $work/nobody.sock"
tm send-keys -t t Enter
wait_for "Recieve a file from the calculator."
tm send-keys -t t C-p
wait_for "Port address: 0x378"
# Closing the window puts LPT1's lines to idle, which tells again that
# nobody is there.
close_box "Port address: 0x378"
wait_for "No virtual TI-85 at $work/nobody.sock"
close_box "No virtual TI-85"
tm send-keys -t t Escape
expect_exit_zero

# A line of the file that is wrong: its words in a box, then the program
# goes on with the default for that line.
printf 'pause = fast\n' >>"$conf"
run
wait_for "$conf:4: pause \"fast\": want on or off"
tm send-keys -t t Enter
wait_for "Recieve a file from the calculator."
tm send-keys -t t Escape
expect_exit_zero
echo PASS
