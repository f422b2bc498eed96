# Steps shared by the tests that drive the real program in tmux. Source it
# after setting $sock (the private server's name); the program runs in the
# pane of session "t". The server goes away when the script ends, with the
# folder of use_work and the calculator of use_calculator.

tm() { tmux -L "$sock" -f /dev/null "$@"; }
screen() { tm capture-pane -p -t t; }

# Skips the test unless every tool named is installed.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# A failed step: its reason (after [$fail_context] if the script sets one),
# the screen, and whatever fail_details adds (the calculator's log once
# use_calculator was called; a script may define it again to show more).
fail_context=
fail() {
  echo "FAIL${fail_context:+ [$fail_context]}: $*"
  echo "---- screen ----"
  screen 2>/dev/null
  fail_details
  exit 1
}
fail_details() {
  [ -n "$calc_log" ] || return 0
  echo "---- calculator ----"
  cat "$calc_log" 2>/dev/null
}

work= calc_bin= calc_pid= calc_log=
cleanup() {
  tm kill-server >/dev/null 2>&1
  stop_calculator
  [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT

# A fresh folder, $work, removed at the end.
use_work() { work=$(mktemp -d); }

# $work, and the virtual TI-85 at the path given, which start_calculator
# starts; its log ($work/calc.log) is shown when a step fails.
use_calculator() {
  use_work
  calc_bin=$1
  calc_log=$work/calc.log
}

# Starts the virtual TI-85 in the background with these arguments, its log
# in $work/calc.log and what it prints in $work/calc.out, and waits for its
# control socket (--control) or else the one it listens on (--listen).
start_calculator() {
  local arg prev= control= listen=
  for arg in "$@"; do
    case $prev in
      --control) control=$arg ;;
      --listen) listen=$arg ;;
    esac
    prev=$arg
  done
  "$calc_bin" "$@" --log "$calc_log" >"$work/calc.out" &
  calc_pid=$!
  local ready=${control:-$listen}
  [ -z "$ready" ] || retry test -S "$ready" || fail "the virtual TI-85 did not start (no socket $ready)"
}
stop_calculator() {
  [ -n "$calc_pid" ] || return 0
  kill "$calc_pid" 2>/dev/null
  wait "$calc_pid" 2>/dev/null
  calc_pid=
}

# Runs the command until it succeeds, up to retry_steps tries 50 ms apart
# (about 10 s unless the script sets more).
retry_steps=${retry_steps:-200}
retry() {
  local i
  for ((i = 0; i < retry_steps; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
wait_for() { retry shows "$1" || fail "the screen never showed \"$1\""; }
wait_gone() { retry hides "$1" || fail "the screen kept showing \"$1\""; }
# Enter closes the box (or window) that shows the text.
close_box() {
  tm send-keys -t t Enter
  wait_gone "$1"
}
# A new tmux window "t" running the command line (the last argument), with
# no wait after an Esc for the rest of a key. It is 80x25: the options
# before the command go to tmux new-session, where a -x or -y given wins,
# and -c names the folder it starts in.
open_window() {
  tm new-session -d -s t -x 80 -y 25 "$@" || fail "tmux could not start"
  tm set-option -t t -g escape-time 0 >/dev/null
}
# The program as a command line, in open_window (with its options): when it
# ends, "EXIT=" and its exit code stay on the pane for expect_exit_zero.
start_program() {
  local command=${!#}
  open_window "${@:1:$#-1}" "$command; echo \"EXIT\"\"=\$?\"; sleep 60"
}
# A plain shell in open_window (with its options), ready for a command.
start_shell() {
  open_window "$@" "PS1='$ ' bash --norc --noprofile"
  wait_for '$'
}
# Runs the program (a command line for the shell) on a PC with no link
# ports, and closes the message that says so: the main window is left. The
# pane is cleared first, so that expect_exit_zero sees this run's end.
start_portless() {
  tm send-keys -t t "clear; TESSARO_PORTS= $1; echo \"EXIT\"\"=\$?\"" Enter
  wait_for "No LPT or COM ports present!"
  close_box "No LPT or COM ports present!"
}
# Waits for the line a command run as "CMD; echo EXIT=\$?" ends with, which
# must say 0.
expect_exit_zero() {
  wait_for "EXIT="
  shows "EXIT=0" || fail "the program did not exit with code 0"
}
# One command to the virtual TI-85's control socket ($work/control.sock),
# which must answer "ok".
command_calc() {
  local answer
  answer=$(echo "$1" | nc -U -q1 "$work/control.sock") || fail "the calculator took no command \"$1\""
  [ "$answer" = ok ] || fail "the calculator answered \"$answer\" to \"$1\""
}
# Sends FILE with the program's Send command, then checks that each named
# variable lands in the calculator's store ($work/store) with the same bytes
# as $work/expected/NAME but for the comment, and that no error was shown.
send_and_check_store() {
  local file=$1 name
  shift
  tm send-keys -t t M-s
  wait_for "Files"
  tm send-keys -t t "$file" Enter
  for name in "$@"; do
    retry test -f "$work/store/$name" || fail "the calculator did not store $name"
    cmp -s <(tail -c +54 "$work/store/$name") <(tail -c +54 "$work/expected/$name") ||
      fail "$name arrived changed"
  done
  wait_gone "Transfer Status"
  hides "Error!" || fail "the send showed an error"
}
