# Steps shared by the tests that drive the real program in tmux. Source it
# after setting $sock (the private server's name); the program runs in the
# pane of session "t". A script may define fail again to show more.

tm() { tmux -L "$sock" -f /dev/null "$@"; }
screen() { tm capture-pane -p -t t; }
fail() {
  echo "FAIL: $*"
  echo "---- screen ----"
  screen 2>/dev/null
  exit 1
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
# One command to the virtual TI-85's control socket ($work/control.sock),
# which must answer "ok".
command_calc() {
  local answer
  answer=$(echo "$1" | nc -U -q1 "$work/control.sock") || fail "the calculator took no command \"$1\""
  [ "$answer" = ok ] || fail "the calculator answered \"$answer\" to \"$1\""
}
