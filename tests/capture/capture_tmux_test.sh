#!/usr/bin/env bash
# The capture end to end: the real program in a private tmux server, linked
# over a Unix socket to the real virtual TI-85, which shows a picture dark
# in its left half. Ctrl+L captures it and the viewer shows it in place of
# the main window, dark on the left and light on the right; a key brings
# the main window back; Ctrl+V shows the picture again.
# Usage: capture_tmux_test.sh <tessaro> <virtual-ti85>
set -u

tessaro=${1:?usage: $0 <tessaro> <virtual-ti85>}
tessaro=$(realpath "$tessaro")
calc=${2:?usage: $0 <tessaro> <virtual-ti85>}

sock="tessaro-capture-test-$$"
. "$(dirname "$0")/../support/tmux_steps.sh"
need_tools tmux python3
use_calculator "$calc"

# A 128x64 PBM: the left 64 columns black (dark on the LCD).
{
  echo "P1 128 64"
  for ((y = 0; y < 64; y++)); do
    printf '1 %.0s' {1..64}
    printf '0 %.0s' {1..64}
    echo
  done
} >"$work/half.pbm"

start_calculator --listen "$work/ti85.sock" --no-offer --screen "$work/half.pbm"

tm new-session -d -s t -x 80 -y 25 \
  "TERM=tmux-256color TESSARO_PORTS=LPT1=virtual:$work/ti85.sock $tessaro; echo \"EXIT\"\"=\$?\"; sleep 60" ||
  fail "tmux could not start"
tm set-option -t t -g escape-time 0 >/dev/null
wait_for "Recieve a file from the calculator."

# What the pane shows, read with its colours: for the cells of the middle
# row, whether each shows dark (D), light (L) or neither (.), by the colour
# that covers most of the cell (the dots of a braille or block symbol, else
# the background).
shades() {
  tm capture-pane -p -e -t t | python3 -c '
import re, sys
def rgb(n):
    if n < 16: return [(0,0,0),(205,0,0),(0,205,0),(205,205,0),(0,0,238),(205,0,205),(0,205,205),(229,229,229),
                       (127,127,127),(255,0,0),(0,255,0),(255,255,0),(92,92,255),(255,0,255),(0,255,255),(255,255,255)][n]
    if n >= 232: v = 8 + 10 * (n - 232); return (v, v, v)
    n -= 16; l = [0, 95, 135, 175, 215, 255]; return (l[n // 36], l[n // 6 % 6], l[n % 6])
lines = sys.stdin.read().split("\n")
line = lines[len(lines) // 2 - 1]
fg, bg, inverse, out = None, None, False, ""
for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
    if token.startswith("\x1b["):
        p = [int(x) if x else 0 for x in token[2:-1].split(";")] or [0]
        i = 0
        while i < len(p):
            if p[i] == 0: fg, bg, inverse = None, None, False
            elif p[i] == 7: inverse = True
            elif p[i] == 27: inverse = False
            elif p[i] in (38, 48) and p[i + 1] == 5: c = rgb(p[i + 2]); fg, bg = (c, bg) if p[i] == 38 else (fg, c); i += 2
            elif p[i] in (38, 48) and p[i + 1] == 2: c = tuple(p[i + 2:i + 5]); fg, bg = (c, bg) if p[i] == 38 else (fg, c); i += 4
            elif p[i] == 39: fg = None
            elif p[i] == 49: bg = None
            i += 1
        continue
    ch = ord(token)
    dots = bin(ch - 0x2800).count("1") if 0x2800 <= ch <= 0x28FF else 8 if token == "\u2588" else 0 if token == " " else -1
    shown_fg, shown_bg = (bg, fg) if inverse else (fg, bg)
    c = shown_fg if dots > 4 else shown_bg if dots >= 0 else None
    out += "." if c is None else "D" if sum(c) < 180 else "L" if sum(c) > 360 else "."
print(out)'
}
# The middle row shows the LCD: dark on the left, light on the right.
shows_lcd() {
  local row
  row=$(shades)
  [[ "${row:8:30}" == $(printf 'D%.0s' {1..30}) && "${row:44:30}" == $(printf 'L%.0s' {1..30}) ]]
}

# The picture appears at once; its colours are then read a few times at most.
lcd_shown() {
  wait_for "⠀⠀⠀⠀⠀⠀⠀⠀"
  local i
  for ((i = 0; i < 20; i++)); do
    shows_lcd && return 0
    sleep 0.1
  done
  return 1
}

tm send-keys -t t C-l
lcd_shown || fail "Ctrl+L: the capture is not shown (middle row: $(shades))"
hides "Tessaro v1.2" || fail "the main window shows through the picture"
tm send-keys -t t q
wait_for "Recieve a file from the calculator."
wait_gone "Transfer Status"

tm send-keys -t t C-v
lcd_shown || fail "Ctrl+V: the capture is not shown again (middle row: $(shades))"
tm send-keys -t t Enter
wait_for "Recieve a file from the calculator."

tm send-keys -t t Escape
wait_for "EXIT="
shows "EXIT=0" || fail "the program did not exit with code 0"
echo "PASS"
