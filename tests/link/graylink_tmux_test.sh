#!/usr/bin/env bash
# The GrayLink end to end: the real program in a private tmux server, on
# COM1=graylink:TTY, where TTY is the pseudo-terminal of the real virtual
# TI-85 behind its GrayLink front (bytes there are link bytes, at the
# cable's 9600 baud). It receives a group, sends it back, captures the LCD,
# and then the calculator goes away in the middle of a packet: the transfer
# ends at once with the cable's message, and no file is left.
# Usage: graylink_tmux_test.sh <tessaro> <virtual-ti85> <ti85-files> <corpus>
set -u

[ $# = 4 ] || { echo "usage: $0 <tessaro> <virtual-ti85> <ti85-files> <corpus>"; exit 2; }
tessaro=$(realpath "$1") calc=$(realpath "$2") files=$(realpath "$3")
. "$(dirname "$0")/../support/corpus.sh"
need_corpus "$4"
corpus=$corpus/ti85

sock="tessaro-graylink-test-$$"
retry_steps=400
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux nc
use_calculator "$calc"

mkdir -p "$work/calc" "$work/out" "$work/store"
"$files" group "$work/calc/group.85g" "$corpus/tilibs_AA.85N" "$corpus/ascii85x_RND.85p" \
  "$corpus/tilibs_BB.85N" >/dev/null || fail "ti85-files could not make the group"
"$files" ungroup "$work/calc/group.85g" "$work/expected" >/dev/null || fail "ti85-files could not ungroup"

start_calculator --graylink --no-offer --no-samples --store "$work/store" --control "$work/control.sock"
retry test -s "$work/calc.out" || fail "the virtual TI-85 printed no tty"
tty=$(head -1 "$work/calc.out")
[ -c "$tty" ] || fail "the virtual TI-85 printed \"$tty\", which is no tty"

start_program -c "$work/out" "TERM=tmux-256color TESSARO_PORTS=COM1=graylink:$tty $tessaro"
wait_for "Recieve a file from the calculator."

# Receive: the program waits, then the calculator's user presses SEND.
tm send-keys -t t M-r
wait_for "Waiting for data..."
command_calc "send $work/calc/group.85g"
wait_for "Save As"
tm send-keys -t t grp Enter
wait_gone "Save As"
wait_gone "Transfer Status"
hides "Error!" || fail "the receive showed an error"
[ -f "$work/out/grp.85g" ] || fail "grp.85g was not written"
cmp -s <(tail -c +54 "$work/out/grp.85g") <(tail -c +54 "$work/calc/group.85g") ||
  fail "the received group differs from the one the calculator sent"

# Send it back: each variable lands in the calculator's store.
send_and_check_store "$work/out/grp.85g" A.85n RND.85p B.85n

# Capture the LCD: the viewer shows the picture (braille dots), q leaves it.
# The picture shows once the PC's acknowledge is on its way; the calculator
# logs the screen as sent when the acknowledge has reached it.
tm send-keys -t t C-l
wait_for "⠀⠀⠀⠀⠀⠀⠀⠀"
retry grep -qF "screen sent" "$work/calc.log" || fail "the calculator did not send its screen"
tm send-keys -t t q
wait_for "Recieve a file from the calculator."

# A key in the middle of a packet (a variable of 3 KB takes about 3 s at
# 9600 baud) stops the receive at the next byte: "User Abort!" with the bar
# short of its end, and nothing saved. The calculator, which the cable
# keeps answering, sends the rest and then gives up waiting for the answer.
calc_errors() { grep -c "transmission error" "$work/calc.log"; }
errors_before=$(calc_errors)
more_calc_errors() { [ "$(calc_errors)" -gt "$errors_before" ]; }
tm send-keys -t t M-r
wait_for "Waiting for data..."
command_calc "send $corpus/vroom_CRUNCH.85S"
wait_for "Recieving string"
tm send-keys -t t x
wait_for "User Abort!"
hides "100%" || fail "the key acted only after the whole packet"
close_box "User Abort!"
retry more_calc_errors || fail "the calculator never gave up the packet after the abort"
[ "$(ls -A "$work/out")" = grp.85g ] || fail "the aborted receive left files: $(ls -A "$work/out")"

# The calculator goes away in the middle of a packet (a variable of 3 KB
# takes about 3 s at 9600 baud): an error naming the cable, at once.
tm send-keys -t t M-r
wait_for "Waiting for data..."
command_calc "send $corpus/vroom_CRUNCH.85S"
wait_for "Recieving string"
stop_calculator
wait_for "Lost the GrayLink on $tty: its port hung up."
close_box "Lost the GrayLink"
retry hides "Transfer Status" || tm send-keys -t t Enter
wait_gone "Transfer Status"
[ "$(ls -A "$work/out")" = grp.85g ] || fail "other files were left: $(ls -A "$work/out")"

tm send-keys -t t Escape
expect_exit_zero
echo "PASS"
