#!/usr/bin/env bash
# The receive command end to end: the real program in a private tmux server,
# linked over a Unix socket to the real virtual TI-85, receives a group and a
# memory backup as its user would (Alt+R, the calculator's next SEND, a name
# in the Save As dialog). The calculator offers every second and gives up
# when nobody answers, as a real one does; each receive starts only after it
# gave up an offer, so that the program must not take what the calculator
# did before the command began for a part of the transfer. Each saved file
# must hold, byte for byte, what the calculator sent: the same entries as
# the file the calculator was given, checked with ti85-files info and by
# comparing the bytes (all but the comment, which each writer fills in its
# own way).
# Usage: receive_tmux_test.sh <tessaro> <virtual-ti85> <ti85-files> <corpus>
set -u

[ $# = 4 ] || { echo "usage: $0 <tessaro> <virtual-ti85> <ti85-files> <corpus>"; exit 2; }
tessaro=$(realpath "$1") calc=$(realpath "$2") files=$(realpath "$3")
. "$(dirname "$0")/../support/corpus.sh"
need_corpus "$4"
corpus=$corpus/ti85

sock="tessaro-receive-test-$$"
retry_steps=400  # about 20 s: an offer comes every second, a transfer takes a few
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_calculator "$calc"

# A small memory backup file: three parts of the given sizes.
make_backup() {
  LC_ALL=C awk -v l1="$2" -v l2="$3" -v l3="$4" 'BEGIN {
    n = 0
    word(9); word(l1); byte(29); word(l2); word(l3); word(35831)  # header: len1, 1D, len2, len3, address
    word(l1); for (i = 0; i < l1; i++) byte(i % 251)
    word(l2); for (i = 0; i < l2; i++) byte((i * 7) % 256)
    word(l3); for (i = 0; i < l3; i++) byte(255 - i)
    sum = 0
    for (i = 0; i < n; i++) sum = (sum + b[i]) % 65536
    printf "**TI85**%c%c%c", 26, 12, 0
    for (i = 0; i < 42; i++) printf " "
    printf "%c%c", n % 256, int(n / 256)
    for (i = 0; i < n; i++) printf "%c", b[i]
    printf "%c%c", sum % 256, int(sum / 256)
  }
  function byte(v) { b[n++] = v }
  function word(v) { byte(v % 256); byte(int(v / 256)) }' >"$1"
}

# What the calculator holds: a group of three and a backup.
mkdir -p "$work/calc" "$work/out"
"$files" group "$work/calc/group.85g" "$corpus/tilibs_AA.85N" "$corpus/ascii85x_RND.85p" \
  "$corpus/tilibs_BB.85N" >/dev/null || fail "ti85-files could not make the group"
make_backup "$work/calc/mem.85b" 600 240 40

start_calculator --listen "$work/ti85.sock" --offer-every 1 --timeout 300 \
  --send "$work/calc/group.85g" "$work/calc/mem.85b"

start_program -c "$work/out" "TESSARO_PORTS=LPT1=virtual:$work/ti85.sock $tessaro"
wait_for "Recieve a file from the calculator."

given_up() { grep -c "nobody answered" "$work/calc.log"; }
more_given_up() { [ "$(given_up)" -gt "$1" ]; }
# Once the calculator has given up one more offer, Alt+R, until its next
# offer is received and the Save As dialog asks for a name.
start_receive() {
  local before
  before=$(given_up)
  retry more_given_up "$before" || fail "the calculator made no offer"
  tm send-keys -t t M-r
  wait_for "Waiting for data..."
  wait_for "Save As"
}
# The name typed last in Save As, which gets the mask's extension, saves it.
save_as() {
  tm send-keys -t t "$1" Enter
  wait_gone "Save As"
  wait_gone "Transfer Status"
}
receive() {
  start_receive
  save_as "$1"
}

# The same entries for ti85-files, and the same bytes but for the comment.
same_content() {
  local got=$1 want=$2
  [ -f "$got" ] || fail "$got was not written"
  diff <("$files" info "$got" | sed 1s/^[^:]*://) <("$files" info "$want" | sed 1s/^[^:]*://) >/dev/null ||
    fail "ti85-files sees other contents: $("$files" info "$got" "$want")"
  cmp -s <(head -c 11 "$got") <(head -c 11 "$want") || fail "$got: another signature"
  cmp -s <(tail -c +54 "$got") <(tail -c +54 "$want") || fail "$got: other bytes than $want"
}

# The group by way of the slips a user makes: Esc in Save As asks before
# anything is dropped and Enter there (by habit) keeps the name typed; Enter then tries
# that name, which cannot be made; the dialog comes back with it selected,
# so the name typed next replaces it.
start_receive
tm send-keys -t t "/proc/grp" Escape
wait_for "Discard what was received?"
close_box "Discard what was received?"
wait_for "/proc/grp"
tm send-keys -t t Enter
wait_for "Couldn't open file: /proc/grp.85g"
close_box "Couldn't open file"
wait_for "grp.85g"
save_as "$work/out/grp"
same_content "$work/out/grp.85g" "$work/calc/group.85g"
receive mem
same_content "$work/out/mem.85b" "$work/calc/mem.85b"
[ "$(ls -A "$work/out" | wc -l)" = 2 ] || fail "other files were left: $(ls -A "$work/out")"

tm send-keys -t t Escape
expect_exit_zero
echo "PASS"
