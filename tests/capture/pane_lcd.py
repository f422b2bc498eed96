#!/usr/bin/env python3
"""The LCD picture of a tmux pane, read back dot for dot.

  pane_lcd.py picture FILE.pbm   writes the test picture: a one-pixel
                                 checkerboard in the top left, the rest
                                 pseudo-random pixels
  pane_lcd.py check FILE.pbm     reads `tmux capture-pane -p -e` on stdin
                                 and says whether its braille or block
                                 cells show that picture, its border dark,
                                 one dot a pixel; exit 0 when they do
"""
import random
import re
import sys

WIDTH, HEIGHT = 128, 64


def picture():
    rng = random.Random(85)
    return [[(x + y) % 2 == 0 if x < 32 and y < 16 else rng.random() < 0.5 for x in range(WIDTH)]
            for y in range(HEIGHT)]


def write_pbm(path, pixels):
    with open(path, "w") as out:
        out.write("P1 %d %d\n" % (WIDTH, HEIGHT))
        for row in pixels:
            out.write(" ".join("1" if p else "0" for p in row) + "\n")


def read_pbm(path):
    words = open(path).read().split()
    w, h = int(words[1]), int(words[2])
    bits = words[3:]
    return [[bits[y * w + x] == "1" for x in range(w)] for y in range(h)]


def xterm_rgb(n):
    if n < 16:
        return [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
                (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
                (255, 0, 255), (0, 255, 255), (255, 255, 255)][n]
    if n >= 232:
        v = 8 + 10 * (n - 232)
        return (v, v, v)
    n -= 16
    level = [0, 95, 135, 175, 215, 255]
    return (level[n // 36], level[n // 6 % 6], level[n % 6])


BRAILLE = [[0x01, 0x08], [0x02, 0x10], [0x04, 0x20], [0x40, 0x80]]
# Quarters of a block symbol: upper left, upper right, lower left, lower right.
BLOCKS = {" ": 0b0000, "\u2588": 0b1111, "\u2580": 0b1100, "\u2584": 0b0011, "\u258c": 0b1010, "\u2590": 0b0101}


def dots(lines):
    """Each line's cells as 2x4 dots: 'D' dark, 'L' light, '.' neither."""
    grid = []
    for line in lines:
        rows = [""] * 4
        fg, bg, inverse = None, None, False
        for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
            if token.startswith("\x1b["):
                p = [int(x) if x else 0 for x in token[2:-1].split(";")] or [0]
                i = 0
                while i < len(p):
                    v = p[i]
                    if v == 0:
                        fg, bg, inverse = None, None, False
                    elif v == 7:
                        inverse = True
                    elif v == 27:
                        inverse = False
                    elif v in (38, 48) and i + 2 < len(p) and p[i + 1] == 5:
                        c = xterm_rgb(p[i + 2])
                        fg, bg = (c, bg) if v == 38 else (fg, c)
                        i += 2
                    elif 30 <= v <= 37:
                        fg = xterm_rgb(v - 30)
                    elif 40 <= v <= 47:
                        bg = xterm_rgb(v - 40)
                    elif v == 39:
                        fg = None
                    elif v == 49:
                        bg = None
                    i += 1
                continue
            shown_fg, shown_bg = (bg, fg) if inverse else (fg, bg)
            shade = lambda c: "." if c is None else "D" if sum(c) < 120 else "L" if sum(c) > 450 else "?"
            ch = ord(token)
            for dy in range(4):
                for dx in range(2):
                    if 0x2800 <= ch <= 0x28FF:
                        on = (ch - 0x2800) & BRAILLE[dy][dx]
                    elif token in BLOCKS:
                        on = BLOCKS[token] >> (3 - (dy // 2 * 2 + dx)) & 1
                    else:
                        rows[dy] += "?"
                        continue
                    rows[dy] += shade(shown_fg if on else shown_bg)
        grid.extend(rows)
    return grid


def check(path):
    lcd = read_pbm(path)
    grid = dots(sys.stdin.read().split("\n"))
    marks = [(y, x) for y, row in enumerate(grid) for x, d in enumerate(row) if d == "D"]
    if not marks:
        print("no dark dot on the pane")
        return 1
    top, left = min(y for y, _ in marks), min(x for _, x in marks)
    wrong = []
    for y in range(HEIGHT + 2):
        for x in range(WIDTH + 2):
            border = x in (0, WIDTH + 1) or y in (0, HEIGHT + 1)
            want = "D" if border or lcd[y - 1][x - 1] else "L"
            row = grid[top + y] if top + y < len(grid) else ""
            seen = row[left + x] if left + x < len(row) else " "
            if seen != want:
                wrong.append("%d,%d shows %s" % (x - 1, y - 1, seen))
    if wrong:
        print("%d pixels wrong, e.g. %s" % (len(wrong), "; ".join(wrong[:5])))
        return 1
    print("every pixel shown")
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "picture":
        write_pbm(sys.argv[2], picture())
    else:
        sys.exit(check(sys.argv[2]))
