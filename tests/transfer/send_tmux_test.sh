#!/usr/bin/env bash
# Drives the real program in a private tmux server against the virtual TI-85
# over a Unix socket: the user sends a group file of three variables, and
# the calculator stores each of them as it is in the file.
# Usage: send_tmux_test.sh <tessaro> <virtual-ti85> <ti85-files> <corpus>
set -u

bin=${1:?usage: $0 <tessaro> <virtual-ti85> <ti85-files> <corpus>}
calc=${2:?}
files=${3:?}
. "$(dirname "$0")/../support/corpus.sh"
need_corpus "${4:?}"
corpus=$corpus/ti85

sock="tessaro-send-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_calculator "$calc"

# The group file, and each of its variables in a file of its own to compare with.
"$files" group "$work/three.85g" "$corpus/tilibs_AA.85N" "$corpus/vroom_slvl_SIMPLE.85S" \
  "$corpus/ascii85x_RND.85p" >/dev/null || fail "ti85-files could not make the group file"
"$files" ungroup "$work/three.85g" "$work/expected" >/dev/null || fail "ti85-files could not ungroup"

mkdir "$work/store"
start_calculator --listen "$work/ti85.sock" --store "$work/store" --no-samples --no-offer --fast

start_program "TESSARO_PORTS=LPT1=virtual:$work/ti85.sock $bin"
wait_for "Send a file to the calculator."

# Each variable lands in the calculator's store under its own name; the
# files differ from ours only in their comment.
send_and_check_store "$work/three.85g" A.85n Simple.85s RND.85p
retry grep -qF "program 'RND', saved" "$work/calc.log" || fail "the calculator did not log the last variable"

tm send-keys -t t M-x
expect_exit_zero
echo "PASS"
