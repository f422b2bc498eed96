#!/usr/bin/env bash
# Drives the real program in a private tmux server on a PC with no link
# ports: start, open every menu by its Alt key, show About, leave with Esc.
# Checks the exit code and that the terminal is handed back as it was.
# Usage: tmux_session_test.sh <path to tessaro>
set -u

bin=${1:?usage: $0 <tessaro binary>}

sock="tessaro-shell-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux
use_work

# A plain shell in an 80x25 pane; the program runs inside it so that the
# shell's own terminal settings can be checked after the program has left.
start_shell

# Markers that the shell prints are typed with an empty quote inside
# ("EXIT""=") so that the typed command line never matches them.

# A malformed port map stops the program before it takes the screen: its
# message stays readable under the command line, and the exit code is 2.
tm send-keys -t t "TESSARO_PORTS=LPT9=/dev/parport0 $bin; echo \"BAD\"\"=\$?\"" Enter
wait_for "BAD="
screen | grep -qF "BAD=2" || fail "a malformed TESSARO_PORTS did not exit with code 2"
screen | grep -qF 'entry "LPT9=/dev/parport0"' || fail "the bad entry was not named"
tm send-keys -t t "clear" Enter
wait_gone "BAD="

tm send-keys -t t "echo SHELL\"\"-LINE; stty -a > $work/stty.before; TESSARO_PORTS= TESSARO_UI_LOG=$work/life.log $bin; echo \"EXIT\"\"=\$?\"" Enter

# With no ports the program starts with an error box over the main window.
wait_for "No LPT or COM ports present!"
wait_for "Tessaro v1.2"
close_box "No LPT or COM ports present!"
wait_for "Recieve a file from the calculator."

# Each menu opens with its Alt key and shows its items, the status line (the
# main window's last row, screen line 23) the first item's help; Esc closes
# the menu, puts the title and credit back and leaves the program running.
status_line() { screen | sed -n 23p; }
status_shows() { status_line | grep -qF -- "$1"; }
wait_status() { retry status_shows "$1" || fail "the status line never showed \"$1\""; }
check_menu() {
  local key=$1 item=$2 help=$3
  tm send-keys -t t "$key"
  wait_for "$item"
  wait_status "$help"
  tm send-keys -t t Escape
  wait_gone "$item"
  wait_status "Tessaro v1.2"
}
check_menu M-f "Alt+X" "Recieve a file from the calculator"
check_menu M-d "View LCD Capture" "Captures the LCD display from the calculator"
check_menu M-l "Autodetect Link Cable Port" "Tests the link cable to make sure it is working properly"
check_menu M-o "Dos box under windows" "Configure Tessaro to be ran in a DOS box under Windows"
check_menu M-h "Alt+A" "Help"

# About, by its shortcut.
tm send-keys -t t M-a
wait_for "ver 1.2"
screen | grep -qF "Tessaro developers" || fail "the About box lacks its credit"
close_box "ver 1.2"

# Esc in the main window ends the program with code 0.
tm send-keys -t t Escape
expect_exit_zero
screen | grep -qF "Tessaro v1.2" && fail "the program left its screen behind"
shows "SHELL-LINE" || fail "quitting wiped the shell's screen"
[ "$(tm display-message -p -t t '#{alternate_on}')" = 0 ] || fail "the terminal is still on the alternate screen"
[ "$(tm display-message -p -t t '#{cursor_flag}')" = 1 ] || fail "the cursor stays hidden"

tm send-keys -t t "stty -a > $work/stty.after; echo DO\"\"NE" Enter
wait_for "DONE"
diff "$work/stty.before" "$work/stty.after" >/dev/null || fail "the terminal modes changed: $(diff "$work/stty.before" "$work/stty.after")"
# The objects were destroyed in exactly the reverse order of their building
# (the address label under the text it had last).
log="$work/life.log"
# 31 of the main window, 15 of the Link Settings dialog.
[ "$(grep -c '^built' "$log")" = 46 ] || fail "not 46 objects built: $(cat "$log")"
[ "$(head -1 "$log")" = 'built Application ""' ] || fail "the application was not built first"
grep '^built' "$log" >"$work/built"
grep '^destroyed' "$log" | tac | sed 's/^destroyed/built/; s/"Port address: 0x0"/"Port address: 0x     "/' >"$work/unbuilt"
diff "$work/built" "$work/unbuilt" >/dev/null || fail "destruction is not the reverse of construction: $(diff "$work/built" "$work/unbuilt")"
[ "$(tail -1 "$log")" = 'destroyed Application ""' ] || fail "the application was not destroyed last"

# With the hang-up signal ignored (as under nohup) the program still ends
# when its terminal goes away, instead of waiting on it for ever.
tm new-session -d -s h -x 80 -y 25 \
  "TESSARO_PORTS= sh -c 'trap \"\" HUP; echo \$\$ > $work/hup.pid; exec $bin'" ||
  fail "tmux could not start a second session"
second_shows_box() { tm capture-pane -p -t h 2>/dev/null | grep -qF "No LPT or COM ports present!"; }
retry second_shows_box
pid=$(cat "$work/hup.pid" 2>/dev/null)
[ -n "$pid" ] || fail "the program under an ignored SIGHUP did not start"
tm kill-session -t h
retry eval '! kill -0 "$pid" 2>/dev/null'
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  fail "the program kept running after its terminal hung up"
fi
# A listening virtual link removes its socket file on exit, also when a
# signal from outside ends the program.
pcsock="$work/pc.sock"
tm new-session -d -s l -x 80 -y 25 \
  "TESSARO_PORTS=LPT1=virtual-listen:$pcsock sh -c 'echo \$\$ > $work/listen.pid; exec $bin'" ||
  fail "tmux could not start a third session"
retry test -S "$pcsock" || fail "the program did not listen on $pcsock"
kill -TERM "$(cat "$work/listen.pid")"
retry eval '! test -e "$pcsock"' || fail "SIGTERM left the listening socket file behind"
echo "PASS"
