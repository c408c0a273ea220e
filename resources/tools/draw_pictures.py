#!/usr/bin/env python3
"""Draws the tray and menu pictures and the program icon as XPM files.

Every picture is a list of shapes in a 16 x 16 (or 32 x 32 for the program icon) grid, painted
in order; a shape painted with colour None cuts a hole. Each picture is drawn at every size a
panel, a menu or a window manager asks for (SIZES: name-16.xpm to name-64.xpm), each from the
same shapes, so that no host has to scale one up. Pixels are either opaque or fully
transparent. Run from anywhere: it writes into resources/images/, and the program icon also as
PNG files into resources/icons/ (ombrivo-SIZE.png) at every size of the icon theme's folders
that the installed program fills (16 to 256 pixels); the portable folder takes the 16- and
32-pixel ones.
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "images")
ICONS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")


# --- shapes as signed distances (negative inside), in grid units ---------------------------
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: (math.hypot((x - cx) / rx, (y - cy) / ry) - 1) * min(rx, ry)


def box(x0, y0, x1, y1, r=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r

    return d


def segment(x0, y0, x1, y1, w):
    def d(x, y):
        dx, dy = x1 - x0, y1 - y0
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) - w / 2

    return d


def polygon(*pts):
    def d(x, y):
        best, inside = 1e9, False
        n = len(pts)
        for i in range(n):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
            best = min(best, segment(ax, ay, bx, by, 0)(x, y))
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                inside = not inside
        return -best if inside else best

    return d


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def arc(cx, cy, r, w, a0, a1):
    """Part of a ring from angle a0 to a1 (degrees, counter-clockwise, 0 = right, y down)."""

    def d(x, y):
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        if (a - a0) % 360 <= (a1 - a0) % 360:
            return ring(cx, cy, r, w)(x, y)
        ends = [(cx + r * math.cos(math.radians(t)), cy - r * math.sin(math.radians(t))) for t in (a0, a1)]
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - w / 2

    return d


def gear(cx, cy, r_root, r_tip, teeth, hole, phase=0.0):
    def d(x, y):
        dist = math.hypot(x - cx, y - cy)
        a = math.atan2(y - cy, x - cx) + math.radians(phase)
        tooth = (math.cos(a * teeth) > 0.1)
        outer = (r_tip if tooth else r_root)
        return max(dist - outer, hole - dist)

    return d


def union(*ds):
    return lambda x, y: min(f(x, y) for f in ds)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def grow(f, w):
    return lambda x, y: f(x, y) - w


SIZES = (16, 22, 24, 32, 48, 64)


# --- painting -----------------------------------------------------------------------------
def render(grid, n, layers):
    """The shapes of a grid x grid picture painted on n x n pixels."""
    scale = n / grid
    px = [[None] * n for _ in range(n)]
    for colour, shape in layers:
        for j in range(n):
            for i in range(n):
                x, y = (i + 0.5) / scale, (j + 0.5) / scale
                if shape(x, y) <= 0:
                    px[j][i] = colour
    return px


def write_xpm(path, name, px):
    colours = sorted({c for row in px for c in row if c is not None})
    keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    key = {c: keys[i] for i, c in enumerate(colours)}
    n = len(px)
    lines = [f'"{n} {n} {len(colours) + 1} 1",', '". c None",']
    lines += [f'"{key[c]} c {c}",' for c in colours]
    rows = ['"' + "".join("." if c is None else key[c] for c in row) + '"' for row in px]
    lines += [r + "," for r in rows[:-1]] + [rows[-1]]
    ident = name.replace("-", "_")
    with open(path, "w") as f:
        f.write(f"/* XPM */\nstatic const char* {ident}[] = {{\n" + "\n".join(lines) + "\n};\n")


def write_png(path, px):
    """An 8-bit RGBA PNG of the same pixels; None is fully transparent."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    def rgba(c):
        return b"\0\0\0\0" if c is None else bytes.fromhex(c[1:]) + b"\xff"

    n = len(px)
    raw = b"".join(b"\0" + b"".join(rgba(c) for c in row) for row in px)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


OUTLINE = 0.7


def outlined(colour, line, shape):
    return [(line, grow(shape, OUTLINE)), (colour, shape)]


def two_figures(hair_l, shirt_l, hair_r, shirt_r, skin, line):
    layers = []
    for cx, hair, shirt in ((4.6, hair_l, shirt_l), (11.4, hair_r, shirt_r)):
        shoulders = union(box(cx - 3.6, 10.3, cx + 3.6, 15.3, 2.2))
        layers += outlined(shirt, line, shoulders)
        layers += outlined(skin, line, ellipse(cx, 5.6, 2.5, 2.9))
        # Hair over the top of the head.
        layers += [(hair, minus(ellipse(cx, 4.9, 2.6, 2.5), box(cx - 3, 5.0, cx + 3, 9)))]
        layers += [(skin, box(cx - 0.9, 8.2, cx + 0.9, 10.6))]
    return layers


PICTURES = {
    # Two figures, head and shoulders, in greys: the tray icon while endpoint 1 is not online.
    "offline": (16, two_figures("#505050", "#8C8C8C", "#B4B4B4", "#A0A0A0", "#D8D8D8", "#303030")),
    # The same in colour: dark hair and a blue shirt, fair hair and a green shirt.
    "online": (16, two_figures("#3A2414", "#2F5FD0", "#E8C860", "#2FA040", "#F2C8A0", "#202020")),
    # A blue rounded square with an arrow to the upper left cut out of it.
    "show": (16, [
        ("#2A5CC8", box(1, 1, 15, 15, 3)),
        (None, union(polygon((3.5, 3.5), (10, 3.5), (3.5, 10)), segment(5.5, 5.5, 12, 12, 2.6))),
    ]),
    # Two dark-grey curved arrows forming a circle.
    "refresh": (16, [
        ("#505458", arc(8, 8, 5.2, 2.2, 110, 250)),
        ("#505458", polygon((0.8, 3.6), (7.8, 3.6), (4.5, 0.4))),
        ("#505458", arc(8, 8, 5.2, 2.2, 290, 70)),
        ("#505458", polygon((15.2, 12.4), (8.2, 12.4), (11.5, 15.6))),
    ]),
    # A light-blue disc with the letter i cut out of it.
    "about": (16, [
        ("#4FA8F0", circle(8, 8, 7.3)),
        (None, union(circle(8, 4.3, 1.35), box(6.8, 6.6, 9.2, 12.6), box(5.8, 11.2, 10.2, 12.6),
                     box(5.8, 6.6, 9.2, 7.8))),
    ]),
    # A red-orange rounded square with a white power sign (ring and short bar).
    "quit": (16, [
        ("#E04A1C", box(1, 1, 15, 15, 3)),
        ("#FFFFFF", minus(arc(8, 8.6, 4.0, 1.6, 120, 60), box(6.2, 2, 9.8, 6))),
        ("#FFFFFF", segment(8, 3.4, 8, 8.2, 1.7)),
    ]),
    # A red diagonal cross.
    "hide": (16, [
        ("#9C1010", union(segment(3, 3, 13, 13, 3.6), segment(13, 3, 3, 13, 3.6))),
        ("#E02424", union(segment(3, 3, 13, 13, 2.2), segment(13, 3, 3, 13, 2.2))),
    ]),
    # A grey-blue gear wheel.
    "options": (16, [
        ("#4E647C", gear(8, 8, 5.3, 7.4, 8, 2.1, 0)),
        ("#7E98B4", minus(circle(8, 8, 4.4), circle(8, 8, 2.9))),
    ]),
    # A small house with an orange roof and pale blue walls.
    "links": (16, [
        ("#5A6A7A", box(2.6, 7, 13.4, 15)),
        ("#BFE0F8", box(3.4, 7.6, 12.6, 14.2)),
        ("#6A4A2A", box(6.8, 10, 9.2, 14.2)),
        ("#A04410", polygon((0.4, 8.2), (8, 0.8), (15.6, 8.2), (13.6, 8.2), (8, 2.9), (2.4, 8.2))),
        ("#F08A24", polygon((1.7, 7.6), (8, 1.5), (14.3, 7.6), (13.2, 7.6), (8, 2.6), (2.8, 7.6))),
    ]),
}


def main_icon(size):
    """A small application window (grey frame, red title bar with three tiny buttons) holding a
    yellow and a green gear wheel; drawn in a 32 grid and scaled to the size asked for."""
    k = 32 / size
    s = lambda f: (lambda x, y: f(x * k, y * k) / k)
    return [
        ("#606060", s(box(0.5, 2, 31.5, 30))),
        ("#C8C8C8", s(box(2, 3.5, 30, 28.5))),
        ("#D02020", s(box(2, 3.5, 30, 9))),
        ("#E8E8E8", s(union(box(19, 5, 22, 7.8), box(22.8, 5, 25.8, 7.8), box(26.6, 5, 29.2, 7.8)))),
        ("#FFFFFF", s(box(3.5, 10.5, 28.5, 27))),
        ("#8A6A00", s(gear(11.5, 18, 4.6, 6.4, 8, 0, 0))),
        ("#F0C820", s(minus(gear(11.5, 18, 3.9, 5.7, 8, 0, 0), circle(11.5, 18, 1.6)))),
        ("#1E6A1E", s(gear(21.5, 21, 3.4, 4.8, 7, 0, 20))),
        ("#3CC03C", s(minus(gear(21.5, 21, 2.8, 4.2, 7, 0, 20), circle(21.5, 21, 1.2)))),
    ]


# Sizes of share/icons/hicolor/SIZExSIZE/apps/ombrivo.png.
ICON_THEME_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def main():
    for name, (grid, layers) in PICTURES.items():
        for n in SIZES:
            write_xpm(os.path.join(OUT, f"{name}-{n}.xpm"), f"{name}-{n}", render(grid, n, layers))
    os.makedirs(ICONS, exist_ok=True)
    for n in SIZES:
        write_xpm(os.path.join(OUT, f"mainicon-{n}.xpm"), f"mainicon-{n}", render(32, n, main_icon(32)))
    for n in ICON_THEME_SIZES:
        write_png(os.path.join(ICONS, f"ombrivo-{n}.png"), render(32, n, main_icon(32)))


if __name__ == "__main__":
    main()
