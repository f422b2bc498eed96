#!/usr/bin/env bash
# The real program on its real cable devices: /dev/parport9 (ppdev) and
# /dev/ttyFAKE0 (a tty's modem lines) through the faked kernel interface,
# with the real virtual TI-85 at the far end. On each cable it receives a
# group, sends one and captures the screen (and on the parallel one passes
# the cable test), then exits leaving the lines released. Then the faults a
# real device gives: the adapter unplugged during a receive and during a
# send (the transfer ends with the device's reason, nothing is saved, and the
# next command fails at once, finding the adapter gone), a port held by another program, one
# without permission and a tty without modem lines.
# Usage: fake_cable_tmux_test.sh <tessaro> <virtual-ti85> <ti85-files> <fakedev.so> <corpus>
set -u

[ $# = 5 ] || { echo "usage: $0 <tessaro> <virtual-ti85> <ti85-files> <fakedev.so> <corpus>"; exit 2; }
tessaro=$(realpath "$1") calc=$(realpath "$2") files=$(realpath "$3") fake=$(realpath "$4")
. "$(dirname "$0")/../support/corpus.sh"
need_corpus "$5"
corpus=$corpus/ti85

sock="tessaro-fakedev-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux nc
use_calculator "$calc"
# When a step fails: the fake devices' calls and the calculator's last lines.
fail_details() {
  echo "---- fake devices ----"
  cat "$work/fake.log" 2>/dev/null
  echo "---- calculator ----"
  tail -20 "$calc_log" 2>/dev/null
}

# What the calculator sends and is sent, and the screen it shows: a dark
# left half.
mkdir -p "$work/store" "$work/out"
"$files" group "$work/group.85g" "$corpus/tilibs_AA.85N" "$corpus/ascii85x_RND.85p" \
  "$corpus/tilibs_BB.85N" >/dev/null || fail "ti85-files could not make the group"
"$files" group "$work/send.85g" "$corpus/tilibs_AA.85N" "$corpus/vroom_slvl_SIMPLE.85S" >/dev/null ||
  fail "ti85-files could not make the group to send"
"$files" ungroup "$work/send.85g" "$work/expected" >/dev/null || fail "ti85-files could not ungroup"
{
  echo "P1 128 64"
  for ((y = 0; y < 64; y++)); do
    printf '1 %.0s' {1..64}
    printf '0 %.0s' {1..64}
    echo
  done
} >"$work/half.pbm"

start_calculator --listen "$work/ti85.sock" --control "$work/control.sock" --store "$work/store" --no-offer \
  --screen "$work/half.pbm"

link="virtual:$work/ti85.sock"
# Starts the program on these ports with these fake devices.
start() {
  local ports=$1 devices=$2
  : >"$work/fake.log"
  start_program -c "$work/out" "LD_PRELOAD='$fake' ASAN_OPTIONS=verify_asan_link_order=0 \
TESSARO_FAKE_DEVICES='$devices' TESSARO_FAKE_LOG='$work/fake.log' TESSARO_PORTS='$ports' '$tessaro'"
  wait_for "Recieve a file from the calculator."
}
stop() {
  tm send-keys -t t Escape
  expect_exit_zero
  tm kill-session -t t
}
# The device was closed once, with both lines released, and the program
# made no call the fake did not expect.
released_on_exit() {
  local path=$1 want=$2
  [ "$(grep -c "^close $path " "$work/fake.log")" = 1 ] || fail "$path was not closed once"
  grep -qx "close $path $want" "$work/fake.log" || fail "$path was not left released ($want)"
  ! grep -q "^unexpected" "$work/fake.log" || fail "the program made calls the fake does not know"
}

# Alt+R, and the calculator's SEND once the program waits.
receive_group() {
  tm send-keys -t t M-r
  wait_for "Waiting for data..."
  command_calc "send $work/group.85g"
}
received() {
  local got=$work/out/$1.85g
  wait_for "Save As"
  tm send-keys -t t "$1" Enter
  wait_gone "Save As"
  wait_gone "Transfer Status"
  [ -f "$got" ] || fail "$got was not written"
  cmp -s <(tail -c +54 "$got") <(tail -c +54 "$work/group.85g") || fail "$got holds other bytes than the group"
}
send_group() {
  rm -f "$work/store"/*
  tm send-keys -t t M-s
  wait_for "Files"
  tm send-keys -t t "$work/send.85g" Enter
}
sent() {
  local name
  for name in A.85n Simple.85s; do
    retry test -f "$work/store/$name" || fail "the calculator did not store $name"
    cmp -s <(tail -c +54 "$work/store/$name") <(tail -c +54 "$work/expected/$name") || fail "$name arrived changed"
  done
  wait_gone "Transfer Status"
  hides "Error!" || fail "the send showed an error"
}
# The capture's picture itself is checked over the virtual link elsewhere:
# here the screen arrives and the viewer shows it.
screens_sent() { grep -c "screen sent" "$work/calc.log"; }
capture() {
  local before
  before=$(screens_sent)
  tm send-keys -t t C-l
  wait_for "⠀⠀⠀⠀⠀⠀⠀⠀"
  [ "$(screens_sent)" -gt "$before" ] || fail "the calculator sent no screen"
  hides "Tessaro v1.2" || fail "the viewer does not show the capture"
  tm send-keys -t t q
  wait_for "Recieve a file from the calculator."
}

# Both cables end to end.
start "LPT1=/dev/parport9" "/dev/parport9=$link"
receive_group
received lpt
send_group
sent
capture
command_calc off
tm send-keys -t t C-t
wait_for "Make sure the link cable is not"
tm send-keys -t t Enter
wait_for "Link Test Results"
shows "Link cable is working properly!" || fail "the cable test failed on the parallel port"
close_box "Link Test Results"
command_calc on
stop
released_on_exit /dev/parport9 "lines=3 claimed=0"

start "COM1=/dev/ttyFAKE0" "/dev/ttyFAKE0=$link"
receive_group
received com
send_group
sent
capture
stop
released_on_exit /dev/ttyFAKE0 "lines=3 hupcl=0"

# The adapter unplugged in the middle of the group's data: its reason, no
# file; the next receive finds it gone.
rm -f "$work/out"/*
start "COM1=/dev/ttyFAKE0" "/dev/ttyFAKE0=$link,unplug-after=1500,unplug-error=EIO"
receive_group
wait_for "Lost /dev/ttyFAKE0: Input/output error."
hides "User Abort!" || fail "the unplugged adapter was reported as a key press"
close_box "Lost /dev/ttyFAKE0"
hides "Save As" || fail "a half received transfer was offered for saving"
[ -z "$(ls -A "$work/out")" ] || fail "files were left: $(ls -A "$work/out")"
grep -qx "unplug /dev/ttyFAKE0" "$work/fake.log" || fail "the tty was not unplugged during the receive"
# The receive fails at once with the reason; it does not wait on a port
# that is not there.
tm send-keys -t t M-r
wait_for "Cannot open /dev/ttyFAKE0: No such file or directory."
hides "Waiting for data..." || fail "the receive waited on a port that could not be opened"
close_box "Cannot open /dev/ttyFAKE0"
hides "Waiting for data..." || fail "the receive went on after the port could not be opened"
stop

# The same during a send, on the parallel port. The calculator is first
# made to give up what the unplugged tty left it in: a program that starts
# within its give-up time would send into a packet it is still receiving.
command_calc resume
start "LPT1=/dev/parport9" "/dev/parport9=$link,unplug-after=1500,unplug-error=ENXIO"
send_group
wait_for "Lost /dev/parport9: No such device or address."
hides "User Abort!" || fail "the unplugged adapter was reported as a key press"
close_box "Lost /dev/parport9"
stop
grep -qx "unplug /dev/parport9" "$work/fake.log" || fail "the parallel port was not unplugged during the send"

# Devices that do not open: a port held by another program, one without
# permission, a tty without modem lines. The program's start resets the
# chosen port's lines and so tells at once.
opens_not() {
  local ports=$1 devices=$2 fragment
  shift 2
  start_program -c "$work/out" "LD_PRELOAD='$fake' ASAN_OPTIONS=verify_asan_link_order=0 \
TESSARO_FAKE_DEVICES='$devices' TESSARO_PORTS='$ports' '$tessaro'"
  wait_for "Error!"
  for fragment in "$@"; do shows "$fragment" || fail "the box does not say \"$fragment\""; done
  close_box "Error!"
  stop
}
opens_not "LPT1=/dev/parport9" "/dev/parport9=$link,claim-error=EBUSY" "Cannot open /dev/parport9: Device or" \
  "resource busy." "lp or CUPS"
opens_not "LPT1=/dev/parport9" "/dev/parport9=$link,open-error=EACCES" \
  "Cannot open /dev/parport9: Permission denied. Add your user to the group"
opens_not "COM1=/dev/ttyFAKE0" "/dev/ttyFAKE0=$link,modem-error=ENOTTY" "Cannot open /dev/ttyFAKE0:" \
  "no modem lines" "so it cannot drive the"
echo "PASS"
