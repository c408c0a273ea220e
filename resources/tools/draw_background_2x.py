#!/usr/bin/env python3
"""Draws the status window's background at twice the size (240x92) for screens with a device
pixel ratio of 2 or more, and writes it as XPM to images/background@2x.xpm.

Every line of the picture is one device pixel wide, with a one-pixel shade beside it where the
small picture has a two-pixel block, and the gradients run over all 240 columns and 92 rows.

usage: draw_background_2x.py [OUTPUT]
"""
import os
import sys

W, H = 240, 92
BAR = 24  # the handle bar's width
px = [[(0, 0, 0)] * W for _ in range(H)]


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def put(x, y, c):
    px[y][x] = c


def hline(y, x0, x1, c0, c1=None):
    for x in range(x0, x1 + 1):
        t = (x - x0) / max(1, x1 - x0)
        put(x, y, mix(c0, c1 or c0, t))


# Handle bar: navy body darkening from bottom to top, with its lines along the height.
BODY_TOP, BODY_BOTTOM = (16, 23, 46), (16, 32, 57)
for y in range(H):
    body = mix(BODY_TOP, BODY_BOTTOM, y / (H - 1))
    for x in range(BAR):
        put(x, y, body)
    put(2, y, (115, 130, 148))  # highlight
    put(3, y, mix((115, 130, 148), (49, 65, 87), 0.5))
    put(4, y, (49, 65, 87))  # darker line
    put(5, y, mix((49, 65, 87), body, 0.5))
    put(20, y, mix(body, (41, 51, 71), 0.5))  # shading
    put(21, y, (41, 51, 71))
    put(22, y, mix((41, 51, 71), (74, 89, 99), 0.5))
    put(23, y, (74, 89, 99))


def cap(rows):
    """Gold cap, lit from the upper left; rows[0] is the outer row."""
    hline(rows[0], 0, BAR - 1, (92, 71, 48), (61, 50, 34))  # outer edge
    hline(rows[1], 0, BAR - 1, (115, 89, 60), (76, 62, 43))  # brown
    for x in range(BAR):  # highlight, bright gold through RGB 198,174,115 to bronze
        t = x / (BAR - 1)
        c = mix((231, 203, 148), (198, 174, 115), t * 2) if t < 0.5 else mix(
            (198, 174, 115), (181, 154, 82), (t - 0.5) * 2)
        put(x, rows[2], c)
        put(x, rows[3], mix(c, (143, 124, 88), 0.35))
    hline(rows[4], 0, BAR - 1, (143, 124, 88), (129, 108, 63))  # darker bronze
    hline(rows[5], 0, BAR - 1, (118, 101, 70), (103, 86, 50))
    hline(rows[6], 0, BAR - 1, (33, 24, 33))  # dark row where the cap meets the bar
    hline(rows[7], 0, BAR - 1, mix((33, 24, 33), BODY_TOP, 0.5))
    for y in rows:  # the bright gold runs down the highlight column
        put(2, y, (231, 203, 148))
        put(3, y, (214, 188, 132))


def marks(rows):
    """Gold ticks with grey ones between them, one device pixel high each."""
    for i, y in enumerate(rows):
        if i % 2 == 1:
            continue
        gold = i % 4 == 0
        for x in range(6):
            if gold:
                c = [(198, 174, 115), (231, 203, 148), (181, 154, 82)][x // 2]
            else:
                c = [(120, 120, 120), (150, 150, 150), (90, 90, 90)][x // 2]
            put(x, y, c)


cap(list(range(0, 8)))
cap([H - 1 - i for i in range(8)])
marks(list(range(8, 16)))
marks([H - 1 - i for i in range(8, 16)])

# Panel: dark warm grey with a two-line frame along its top, right and bottom sides.
PANEL, GREY = (47, 44, 41), (83, 81, 81)
for y in range(H):
    for x in range(BAR, W):
        put(x, y, PANEL)
for x in range(BAR, W):
    grey = mix((60, 58, 57), GREY, min(1.0, (x - BAR) / 8))  # a little darker at its left end
    put(x, 2, grey)
    put(x, 3, mix(grey, PANEL, 0.5))
    put(x, 86, (55, 52, 49))  # the row above the bottom lines, a shade lighter
    put(x, 87, (55, 52, 49))
    put(x, 88, mix((55, 52, 49), grey, 0.5))
    put(x, H - 3, grey)
for y in range(2, H - 2):
    put(W - 3, y, GREY)
    put(W - 4, y, mix(GREY, PANEL, 0.5) if 3 < y < H - 4 else px[y][W - 4])
for x in range(BAR, W):
    put(x, 0, (0, 0, 0))
    put(x, 1, (20, 19, 18))
    put(x, H - 1, (8, 8, 8))
    put(x, H - 2, (20, 19, 18))
for y in range(0, H - 2):
    put(W - 1, y, (0, 0, 0))
    put(W - 2, y, (20, 19, 18) if y > 0 else (0, 0, 0))
put(W - 1, H - 2, (8, 8, 8))
put(W - 1, H - 1, (8, 8, 8))

# XPM with two characters per pixel.
colours = sorted({c for row in px for c in row})
chars = "".join(chr(c) for c in range(35, 127) if chr(c) not in '"\\')
assert len(colours) <= len(chars) ** 2
key = {c: chars[i // len(chars)] + chars[i % len(chars)] for i, c in enumerate(colours)}
out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "images", "background@2x.xpm")
with open(out, "w") as f:
    f.write("/* XPM */\nstatic const char* background_2x[] = {\n")
    f.write(f'"{W} {H} {len(colours)} 2",\n')
    for c in colours:
        f.write(f'"{key[c]} c #{c[0]:02X}{c[1]:02X}{c[2]:02X}",\n')
    f.write(",\n".join('"' + "".join(key[c] for c in row) + '"' for row in px))
    f.write("\n};\n")
