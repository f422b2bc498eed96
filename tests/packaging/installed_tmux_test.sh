#!/usr/bin/env bash
# The installed programs, away from the build folder: `cmake --install` into
# a DESTDIR that is then moved elsewhere, so that neither the build folder
# nor the DESTDIR's first name can be what they find. Every program prints
# the project's version (tessaro's without a terminal, and before it reads
# the port map, here a malformed one; an unknown option is a usage error
# there too), the installed ti85-link names the installed virtual-ti85 in
# its messages, and the installed tessaro, run in tmux, finds its help in
# ../share/tessaro/: F1 shows Contents, whose first link tells how to start
# the installed virtual-ti85. Without the help file, F1 names the two places
# it looked.
# Usage: installed_tmux_test.sh <build folder> <project version>
set -u

build=${1:?usage: $0 <build folder> <version>}
version=${2:?usage: $0 <build folder> <version>}

sock="tessaro-installed-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_work

DESTDIR="$work/first" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
mv "$work/first" "$work/moved"
bin=$work/moved/usr/bin

for program in tessaro ti85-link ti85-files virtual-ti85; do
  [ -x "$bin/$program" ] || fail "$program was not installed in bin/"
  said=$(TESSARO_PORTS=LPT9=bogus "$bin/$program" --version </dev/null 2>&1)
  [ "$said" = "$program (Tessaro) $version" ] || fail "$program --version said \"$said\""
done
said=$(TESSARO_PORTS=LPT9=bogus "$bin/tessaro" --bogus </dev/null 2>&1)
status=$?
[ "$status" = 2 ] && [[ $said == "tessaro: unknown option --bogus"* ]] ||
  fail "tessaro --bogus exited with $status and said \"$said\""
# With nobody behind a virtual port, the installed ti85-link names the
# virtual TI-85 installed with it, never the one of a build folder: by its
# whole path, or by its bare name where the PATH finds that one.
bin_real=$(cd "$bin" && pwd -P)
for path in "$PATH" "$bin:$PATH"; do
  said=$(cd "$work" && PATH=$path TESSARO_PORTS=LPT1=virtual:$work/nobody.sock "$bin/ti85-link" receive 2>&1)
  named=$bin_real/virtual-ti85
  [ "$path" = "$PATH" ] || named=virtual-ti85
  [[ $said == *"Start $named --listen $work/nobody.sock."* ]] ||
    fail "with PATH=$path the installed ti85-link said \"$said\""
done
if grep -qF "$build/tessaro.hlp" "$bin/tessaro"; then
  fail "the installed tessaro names the help file in the build folder"
fi

start_shell
tm send-keys -t t "cd '$work'" Enter
start_portless "'$bin/tessaro'"
tm send-keys -t t F1
wait_for "Tessaro Help: Contents"
wait_for "Getting started"
hides "Help file not found." || fail "the installed help was not found"
tm send-keys -t t Tab Enter
wait_for "virtual-ti85 --listen"
tm send-keys -t t Escape
wait_gone "Tessaro Help"
tm send-keys -t t Escape
expect_exit_zero

rm "$work/moved/usr/share/tessaro/tessaro.hlp"
start_portless "'$bin/tessaro'"
tm send-keys -t t F1
wait_for "Help file not found."
wait_for "Tessaro looked for it at:"
shows "$bin_real/tessaro.hlp" && shows "${bin_real%/bin}/share/tessaro/tessaro.hlp" ||
  fail "the help window did not name both places it looked"
tm send-keys -t t Escape
wait_gone "Tessaro Help"
tm send-keys -t t Escape
expect_exit_zero
echo "PASS"
