#!/usr/bin/env bash
# The capture end to end: the real program in a private tmux server, linked
# over a Unix socket to the real virtual TI-85, which shows a picture of
# single pixels (a one-pixel checkerboard, then random pixels). Ctrl+L
# captures it and the viewer shows it in place of the main window; read
# back from the pane, its cells show every pixel, dot for pixel, at 80x25
# with 256 colours and at 80x24 with 8. A key brings the main window back;
# Ctrl+V shows the picture again. The live view (Ctrl+W) has its frame rate
# on the row under the picture.
# Usage: capture_tmux_test.sh <tessaro> <virtual-ti85>
set -u

tessaro=${1:?usage: $0 <tessaro> <virtual-ti85>}
tessaro=$(realpath "$tessaro")
calc=${2:?usage: $0 <tessaro> <virtual-ti85>}
pane_lcd=$(dirname "$0")/pane_lcd.py

sock="tessaro-capture-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux python3
use_calculator "$calc"

python3 "$pane_lcd" picture "$work/lcd.pbm"
start_calculator --listen "$work/ti85.sock" --no-offer --screen "$work/lcd.pbm"

# The pane's picture, checked against the calculator's, until it shows.
lcd_shown() {
  retry sh -c "tmux -L '$sock' -f /dev/null capture-pane -p -e -t t |
    python3 '$pane_lcd' check '$work/lcd.pbm' >'$work/check.out'"
}

for run in "80 25 xterm-256color" "80 24 xterm"; do
  read -r columns rows term <<<"$run"
  fail_context="$columns x $rows, TERM=$term"
  # Each run its own server: a new one on the old socket may find the old
  # one still going away.
  tm kill-server >/dev/null 2>&1
  sock="tessaro-capture-test-$$-$rows"
  start_program -x "$columns" -y "$rows" "TERM=$term TESSARO_PORTS=LPT1=virtual:$work/ti85.sock $tessaro"
  tm set-option -t t -g status off >/dev/null
  tm resize-window -t t -x "$columns" -y "$rows" >/dev/null 2>&1
  wait_for "Recieve a file from the calculator."

  tm send-keys -t t C-l
  lcd_shown || fail "Ctrl+L: the capture is not shown pixel for pixel: $(cat "$work/check.out")"
  hides "Tessaro v1.2" || fail "the main window shows through the picture"
  tm send-keys -t t q
  wait_for "Recieve a file from the calculator."
  wait_gone "Transfer Status"

  tm send-keys -t t C-v
  lcd_shown || fail "Ctrl+V: the capture is not shown again: $(cat "$work/check.out")"
  tm send-keys -t t Enter
  wait_for "Recieve a file from the calculator."

  tm send-keys -t t Escape
  expect_exit_zero
done

# The live view in a taller terminal: its frame rate on the row right under
# the picture, not on the terminal's last row.
fail_context="live LCD, 120 x 40"
tm kill-server >/dev/null 2>&1
sock="tessaro-capture-test-$$-live"
start_program -x 120 -y 40 "TERM=xterm-256color TESSARO_PORTS=LPT1=virtual:$work/ti85.sock $tessaro"
tm set-option -t t -g status off >/dev/null
wait_for "Recieve a file from the calculator."
tm send-keys -t t C-w
wait_for " frames/s"
caption_under_picture() {
  screen | python3 -c '
import sys
rows = sys.stdin.read().split("\n")
picture = [i for i, row in enumerate(rows) if any(0x2800 <= ord(c) <= 0x28FF for c in row)]
caption = [i for i, row in enumerate(rows) if "Live LCD: " in row]
sys.exit(0 if picture and caption == [picture[-1] + 1] else 1)'
}
retry caption_under_picture || fail "the frame rate is not on the row under the picture"
tm send-keys -t t q
wait_for "Recieve a file from the calculator."
tm send-keys -t t Escape
expect_exit_zero
echo "PASS"
