#!/usr/bin/env bash
# SIGTERM, SIGHUP and SIGINT from outside while the real program is busy:
# in the middle of receiving (the virtual TI-85 stalls mid-packet), in the
# Save As dialog of a received variable with a name typed, in the LCD
# viewer, and waiting for the capture on a listening virtual link that
# nobody joined. Each time the program dies by that signal, the terminal is
# as it was before (the same stty settings, the alternate screen left, the
# cursor shown, no mouse reports), no file is left in its folder (neither
# the variable nor a temporary one), and a listening socket is removed.
# Usage: signals_tmux_test.sh <tessaro> <virtual-ti85>
set -u

[ $# = 2 ] || { echo "usage: $0 <tessaro> <virtual-ti85>"; exit 2; }
tessaro=$(realpath "$1") calc=$(realpath "$2")

sock="tessaro-signals-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_calculator "$calc"

# The pane's shell: the terminal settings before and after the program, and
# the program's own pid (exec keeps it).
printf '%s\n' \
  'stty -g >"$1/before"' \
  'sh -c '\''echo $$ >"$1/pid"; exec "$2"'\'' sh "$1" "$2"' \
  'echo "EXIT=$?"' \
  'stty -g >"$1/after"' >"$work/run.sh"

flag() { tm display-message -p -t t "#{$1}"; }
process_gone() { ! kill -0 "$pid" 2>/dev/null; }

# One case: the program starts in a fresh folder against a fresh calculator
# (or listening on its own socket), `reach` brings it to the state, then the
# signal.
run_case() {
  local signal=$1 status=$2 reach=$3
  fail_context="$reach, SIG$signal"
  local dir="$work/$reach-$signal"
  local ports="LPT1=virtual:$dir/ti85.sock"
  [ "$reach" = listening ] && ports="LPT1=virtual-listen:$dir/pc.sock"
  mkdir -p "$dir/out"
  stop_calculator
  start_calculator --listen "$dir/ti85.sock" --control "$work/control.sock" --no-offer --timeout 0
  tm kill-server >/dev/null 2>&1
  sock="tessaro-signals-test-$$-$reach-$signal"  # a fresh tmux server
  open_window -c "$dir/out" "TERM=tmux-256color TESSARO_PORTS=$ports sh $work/run.sh $dir $tessaro; sleep 60"
  wait_for "Recieve a file from the calculator."
  retry test -s "$dir/pid" || fail "no pid of the program"
  pid=$(cat "$dir/pid")
  "$reach" "$dir"
  kill -"$signal" "$pid"
  retry process_gone || fail "the program kept running"
  wait_for "EXIT="
  shows "EXIT=$status" || fail "the program did not end by the signal (EXIT=$status)"
  retry test -s "$dir/after" || fail "the shell did not go on"
  cmp -s "$dir/before" "$dir/after" || fail "the terminal settings were not restored"
  [ "$(flag alternate_on)" = 0 ] || fail "the alternate screen is still on"
  [ "$(flag cursor_flag)" = 1 ] || fail "the cursor is still hidden"
  [ "$(flag mouse_any_flag)$(flag mouse_button_flag)$(flag mouse_standard_flag)" = 000 ] ||
    fail "mouse reports are still on"
  [ -z "$(ls -A "$dir/out")" ] || fail "files were left: $(ls -A "$dir/out")"
  [ ! -e "$dir/pc.sock" ] || fail "the listening socket was left"
}

# Receiving: the calculator stops answering a few bytes into the transfer.
mid_transfer() {
  tm send-keys -t t M-r
  wait_for "Waiting for data..."
  command_calc "stall 200"
  command_calc "send-var HELLO"
  wait_for "Recieving program 'HELLO'"
}

# The received variable's Save As dialog with a name typed in.
in_save_dialog() {
  tm send-keys -t t M-r
  wait_for "Waiting for data..."
  command_calc "send-var X"
  wait_for "Save As"
  tm send-keys -t t keep
  wait_for "keep"
}

# Waiting for the LCD on a listening link that no calculator joined.
listening() {
  retry test -S "$1/pc.sock" || fail "the program did not listen on its socket"
  tm send-keys -t t C-l
  wait_for "Recieving LCD capture"
}

# The LCD viewer showing the calculator's screen.
in_viewer() {
  tm send-keys -t t C-l
  wait_for "⠀⠀⠀⠀⠀⠀⠀⠀"
}

for reach in mid_transfer in_save_dialog in_viewer listening; do
  run_case TERM 143 "$reach"
  run_case HUP 129 "$reach"
  run_case INT 130 "$reach"
done
echo "PASS"
