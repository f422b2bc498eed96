#!/usr/bin/env bash
# Drives key_echo in a private tmux server as a user would: every shortcut
# key the program's menus name and the keys the kit uses, the mouse on a
# terminal larger than the screen, a resize below 80x25 and back, both font
# modes, the graphics screen while the display is given up; then checks
# that the terminal comes back sane after a normal exit, after SIGTERM,
# SIGHUP and SIGINT from outside, and across a stop and continue. Runs once
# per terminal type: ncurses decodes what the type's terminfo entry knows
# and the backend's own decoder the rest, so each type takes other paths.
# Usage: terminal_tmux_test.sh path/to/key_echo
set -u
ECHO_BIN=$1
if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 77
fi
export TESSARO_PORTS=
WORK=$(mktemp -d)
TMUX_CMD=(tmux -L "tessaro-terminal-test-$$" -f /dev/null)
cleanup() {
  "${TMUX_CMD[@]}" kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
cat >"$WORK/run.sh" <<EOF
stty -g >'$WORK/before'
clear
echo "shell line before"
'$ECHO_BIN' "\$@"
echo "exit=\$?"
stty -g >'$WORK/after'
EOF

failures=0
TERM_NAME=
fail() {
  echo "FAIL [$TERM_NAME]: $*"
  failures=$((failures + 1))
}

screen_text() { "${TMUX_CMD[@]}" capture-pane -p -t echo; }
flag() { "${TMUX_CMD[@]}" display -p -t echo "#{$1}"; }

# Polls the pane until a line matches the extended regex; a bounded number
# of tries, each a few milliseconds apart.
wait_for() {
  local pattern=$1 i
  for ((i = 0; i < 500; i++)); do
    if screen_text | grep -Eq -- "$pattern"; then return 0; fi
    sleep 0.01
  done
  return 1
}

last_line() { screen_text | grep -o 'Last: .*[^ ║│]' | head -1; }

start_session() {
  "${TMUX_CMD[@]}" kill-session -t echo >/dev/null 2>&1
  local environment="PATH='$PATH' HOME='$WORK' HISTFILE=/dev/null TERM=$TERM_NAME LANG=C.UTF-8"
  environment+=" TESSARO_PORTS= PS1='ready\$ '"
  "${TMUX_CMD[@]}" new-session -d -s echo -x 100 -y 30 \
    "env -i $environment bash --norc --noprofile -i"
  wait_for '^ready\$' || fail "no shell prompt"
}

# Starts key_echo from the pane's shell through a small runner script that
# records the terminal modes before and after and prints the exit status
# (an interactive shell would drop the rest of a command line whose program
# died of SIGINT).
run_echo() {
  "${TMUX_CMD[@]}" send-keys -t echo "bash '$WORK/run.sh' $*" Enter
  if ! wait_for 'Last: none'; then
    fail "key_echo $* did not start"
    screen_text
    return 1
  fi
  [ "$(flag alternate_on)" = 1 ] || fail "key_echo is not on the alternate screen"
  events=0
}

# The terminal as the shell had it: main screen, no mouse reporting, cursor
# shown, the same stty modes, the program's screen gone and the shell's
# lines from before it back, with the status below.
check_restored() {
  local status=$1 how=$2
  wait_for "^exit=$status\$" || { fail "$how: no exit=$status"; screen_text; }
  wait_for '^ready\$' || fail "$how: no prompt again"
  [ "$(flag alternate_on)" = 0 ] || fail "$how: still on the alternate screen"
  [ "$(flag mouse_any_flag)" = 0 ] || fail "$how: mouse reporting left on"
  [ "$(flag cursor_flag)" = 1 ] || fail "$how: cursor left hidden"
  cmp -s "$WORK/before" "$WORK/after" || fail "$how: stty modes differ afterwards"
  if screen_text | grep -q 'Key echo'; then fail "$how: the screen was not cleared"; fi
  screen_text | grep -q '^shell line before$' || fail "$how: the shell's screen was wiped"
}

# Sends one key (tmux's name) and expects its event with the key code.
expect_key() {
  local key=$1 code=$2
  events=$((events + 1))
  "${TMUX_CMD[@]}" send-keys -t echo "$key"
  if ! wait_for "Last: #$(printf %02d $events) "; then
    fail "$key: no event #$events (last: $(last_line))"
    return
  fi
  local got
  got=$(last_line)
  case "$got" in
    "Last: #$(printf %02d $events) key $code "*) ;;
    *) fail "$key: expected $code, got '$got'" ;;
  esac
}

# Sends a mouse report in the form the terminal type uses, at a terminal
# cell (from 0); expects the event text, or none ("").
expect_mouse() {
  local button=$1 column=$2 row=$3 release=$4 want=$5 bytes
  if [ "$MOUSE_FORM" = sgr ]; then
    bytes=$(printf '\033[<%d;%d;%d%s' "$button" $((column + 1)) $((row + 1)) \
      "$([ "$release" = 1 ] && echo m || echo M)" | od -An -tx1)
  else
    [ "$release" = 1 ] && button=3
    bytes=$(printf '\033[M\\%03o\\%03o\\%03o' $((32 + button)) $((33 + column)) $((33 + row)))
    bytes=$(printf "$bytes" | od -An -tx1)
  fi
  # shellcheck disable=SC2086
  "${TMUX_CMD[@]}" send-keys -t echo -H $bytes
  [ -z "$want" ] && return
  events=$((events + 1))
  wait_for "Last: #$(printf %02d $events) $want" || fail "mouse: expected '$want', got '$(last_line)'"
}

echo_pid() {
  local pid
  pid=$(screen_text | sed -n 's/.*pid \([0-9][0-9]*\) .*/\1/p' | head -1)
  # Only ever signal the key_echo this test started.
  if [ -n "$pid" ] && [ "$(ps -o comm= -p "$pid" 2>/dev/null)" = key_echo ]; then
    echo "$pid"
  fi
}

KEYS=(
  # shortcut keys of the menus
  C-a:0x0001 C-b:0x0002 C-e:0x0005 C-f:0x0006 C-g:0x0007 C-j:0x000a C-l:0x000c
  C-p:0x0010 C-s:0x0013 C-t:0x0014 C-u:0x0015 C-v:0x0016 C-x:0x0018
  M-r:0x1813 M-s:0x181f M-x:0x182d M-a:0x181e
  M-1:0x1878 M-2:0x1879 M-3:0x187a M-4:0x187b M-5:0x187c M-6:0x187d
  M-F4:0x183e F1:0x103b
  # menu titles, and the keys the kit's windows and dialogs use
  M-f:0x1821 M-d:0x1820 M-l:0x1826 M-o:0x1818 M-h:0x1823
  F10:0x1044 Escape:0x001b Enter:0x000d Tab:0x0009 BTab:0x130f C-c:0x0003
  Up:0x1048 Down:0x1050 Left:0x104b Right:0x104d Home:0x1047 End:0x104f
  PPage:0x1049 NPage:0x1051 IC:0x1052 DC:0x1053 BSpace:0x0008 a:0x0061 Z:0x005a
)

for TERM_NAME in tmux-256color screen xterm-256color; do
  if ! infocmp "$TERM_NAME" >/dev/null 2>&1; then
    echo "note: no terminfo entry for $TERM_NAME, skipped"
    continue
  fi
  MOUSE_FORM=x10
  case "$(infocmp -1 "$TERM_NAME" | grep 'kmous=')" in *'\E[<'*) MOUSE_FORM=sgr ;; esac
  start_session

  # Keys, mouse and resize, graphical font.
  if run_echo; then
    screen_text | grep -q '╔══ Key echo' || fail "font 1 does not draw double frames"
    for pair in "${KEYS[@]}"; do expect_key "${pair%%:*}" "${pair##*:}"; done
    # The 80x25 screen sits at column 10, row 2 of the 100x30 terminal.
    expect_mouse 0 30 10 0 "mouse press 1 at 20,8"
    expect_mouse 32 31 10 0 "mouse drag 1 at 21,8"
    expect_mouse 0 31 10 1 "mouse release 1 at 21,8"
    # Motion reported as button 1's with no press held only moves.
    expect_mouse 32 35 12 0 "mouse move 0 at 25,10"
    expect_mouse 64 31 10 0 "mouse wheel-up 0 at 21,8"
    expect_mouse 0 2 1 0 ""  # a press on the desktop makes no event
    expect_mouse 0 2 1 1 "mouse release 1 at 0,0"  # a release there ends at the edge
    expect_key q 0x0071
    "${TMUX_CMD[@]}" resize-window -t echo -x 70 -y 20
    wait_for 'This window is too small' || fail "no notice in a 70x20 terminal"
    "${TMUX_CMD[@]}" resize-window -t echo -x 100 -y 30
    wait_for 'resize 100x30' || fail "no resize event, or no redraw, after growing back"
    wait_for '╔══ Key echo' || fail "the screen was not redrawn after the resize"
    "${TMUX_CMD[@]}" send-keys -t echo C-q
    check_restored 0 "normal exit"
  fi

  # Standard font: single lines from the terminal's line set, ASCII marks.
  if run_echo --font=0; then
    screen_text | grep -q '┌── Key echo' || fail "font 0 does not draw single frames"
    screen_text | grep -q 'Marks: x \*' || fail "font 0 does not draw ASCII marks"
    if screen_text | grep -q '╔'; then fail "font 0 still draws double frames"; fi
    pid=$(echo_pid)
    if [ -n "$pid" ]; then kill -TERM "$pid"; else fail "no key_echo pid on screen"; fi
    check_restored 143 "SIGTERM"
  fi

  # Stopped from outside: the shell gets its terminal back; continued, the
  # screen is taken and drawn again at once. key_echo runs as the shell's
  # own job here, so that the shell's job control sees it stop.
  "${TMUX_CMD[@]}" send-keys -t echo "stty -g >'$WORK/before'; clear; echo 'shell line before'" Enter
  "${TMUX_CMD[@]}" send-keys -t echo "'$ECHO_BIN'" Enter
  if wait_for 'Last: none' && pid=$(echo_pid) && [ -n "$pid" ]; then
    events=0
    kill -TSTP "$pid"
    wait_for 'Stopped' || fail "SIGTSTP: the job did not stop"
    [ "$(flag alternate_on)" = 0 ] || fail "SIGTSTP: still on the alternate screen"
    [ "$(flag mouse_any_flag)" = 0 ] || fail "SIGTSTP: mouse reporting left on"
    "${TMUX_CMD[@]}" send-keys -t echo "fg" Enter
    wait_for '╔══ Key echo' || fail "SIGCONT: the screen was not drawn again"
    [ "$(flag alternate_on)" = 1 ] || fail "SIGCONT: not on the alternate screen"
    wait_for 'Last: #01 resize' || fail "SIGCONT: no resize event for the kit to recompose"
    events=1
    expect_key M-x 0x182d
    "${TMUX_CMD[@]}" send-keys -t echo C-q
    wait_for '^ready\$' || fail "no prompt after stop, continue and exit"
    "${TMUX_CMD[@]}" send-keys -t echo "echo \"exit=\$?\"; stty -g >'$WORK/after'" Enter
    check_restored 0 "exit after stop and continue"
  else
    fail "key_echo did not start as a job"
  fi

  # The display given up for the graphics screen (the LCD viewer): the
  # frame buffer shows (in an 80x25 terminal as braille, light cells blank),
  # a key read raw ends it, the display comes back.
  "${TMUX_CMD[@]}" send-keys -t echo "bash '$WORK/run.sh' --viewer" Enter
  if wait_for '⠀⠀⠀⠀⠀⠀⠀⠀'; then
    [ "$(flag alternate_on)" = 1 ] || fail "viewer: the picture is not on the alternate screen"
    "${TMUX_CMD[@]}" send-keys -t echo M-F4
    wait_for 'Last: #01 key 0x183e ' || fail "viewer: Alt+F4 not read (last: $(last_line))"
    wait_for '╔══ Key echo' || fail "viewer: the display did not come back"
    "${TMUX_CMD[@]}" send-keys -t echo C-q
    check_restored 0 "exit after the viewer"
  else
    fail "viewer: no picture"
    screen_text
  fi

  for signal in HUP:129 INT:130; do
    if run_echo; then
      pid=$(echo_pid)
      if [ -n "$pid" ]; then kill -"${signal%%:*}" "$pid"; else fail "no key_echo pid on screen"; fi
      check_restored "${signal##*:}" "SIG${signal%%:*}"
    fi
  done
done

# A terminal that cannot place the cursor, or one of unknown type, is
# refused with the terminal left as it was.
TERM_NAME=tmux-256color
start_session
for type in dumb no-such-terminal; do
  "${TMUX_CMD[@]}" send-keys -t echo "TERM=$type bash '$WORK/run.sh'" Enter
  wait_for 'cannot take the terminal' || fail "TERM=$type: no refusal"
  check_restored 1 "TERM=$type"
  "${TMUX_CMD[@]}" send-keys -t echo "clear" Enter
  for ((i = 0; i < 500; i++)); do
    screen_text | grep -q 'exit=' || break
    sleep 0.01
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "terminal backend in tmux: all checks passed"
