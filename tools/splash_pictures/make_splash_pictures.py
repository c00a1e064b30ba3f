#!/usr/bin/python3
"""Draws the splash page's two pictures into web/public:

  bg-vector.png     720 x 900, near-black with a faint pattern of cube
                    outlines; it tiles seamlessly in both directions.
  vormilexlogo.png  339 x 42, the word mark "VORMILEX" in white on a
                    transparent ground.

Plain Python (zlib only), so the pictures can be made again anywhere:
  /usr/bin/python3 tools/splash_pictures/make_splash_pictures.py
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "web", "public")


def write_png(path, width, height, rgba_rows):
    raw = b"".join(b"\0" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    qx, qy = ax + t * dx, ay + t * dy
    return math.hypot(px - qx, py - qy)


# ---------------------------------------------------------------- background

BG_W, BG_H = 720, 900
CELL_W, CELL_H = 60, 90  # one cube is 60 wide; two rows of cubes repeat every 90


def cube_edges(cx, cy):
    top, ul, ur = (cx, cy - 30), (cx - 30, cy - 15), (cx + 30, cy - 15)
    mid, ll, lr, bottom = (cx, cy), (cx - 30, cy + 15), (cx + 30, cy + 15), (cx, cy + 30)
    return [(top, ul), (top, ur), (ul, mid), (ur, mid), (mid, bottom),
            (ul, ll), (ur, lr), (ll, bottom), (lr, bottom)]


def background():
    # The edges of one 60 x 90 cell, with neighbours' edges that cross it, so
    # each pixel needs only the cell's own list.
    edges = []
    for cx, cy in [(0, 0), (60, 0), (30, 45), (0, 90), (60, 90), (30, -45), (-30, 45), (90, 45)]:
        edges += cube_edges(cx, cy)
    coverage = [[0.0] * CELL_W for _ in range(CELL_H)]
    for y in range(CELL_H):
        for x in range(CELL_W):
            d = min(segment_distance(x + 0.5, y + 0.5, a[0], a[1], b[0], b[1]) for a, b in edges)
            coverage[y][x] = max(0.0, min(1.0, 1.0 - d))  # about one pixel wide
    base = (11, 11, 20)
    line = (44, 48, 72)
    rows = []
    for y in range(BG_H):
        # Fainter towards the top and bottom; rows alone, so tiles still meet.
        fade = 0.55 + 0.45 * math.sin(math.pi * (y + 0.5) / BG_H)
        row = bytearray()
        for x in range(BG_W):
            c = coverage[y % CELL_H][x % CELL_W] * fade
            row += bytes(round(base[i] + (line[i] - base[i]) * c) for i in range(3)) + b"\xff"
        rows.append(row)
    write_png(os.path.join(OUT, "bg-vector.png"), BG_W, BG_H, rows)


# ----------------------------------------------------------------- word mark

MARK_W, MARK_H = 339, 42
CAP_TOP, CAP = 6.0, 30.0
STROKE = 7.0


def ellipse(cx, cy, rx, ry, steps=48):
    pts = [(cx + rx * math.cos(2 * math.pi * i / steps), cy + ry * math.sin(2 * math.pi * i / steps))
           for i in range(steps + 1)]
    return [pts]


def glyphs():
    """Each letter as polylines in a box `w` wide and 1 high (y down)."""
    def arc(cx, cy, rx, ry, a0, a1, steps=16):
        return [(cx + rx * math.cos(a0 + (a1 - a0) * i / steps),
                 cy + ry * math.sin(a0 + (a1 - a0) * i / steps)) for i in range(steps + 1)]

    return {
        "V": (30, lambda w: [[(0, 0), (w / 2, 1), (w, 0)]]),
        "O": (32, lambda w: ellipse(w / 2, 0.5, w / 2, 0.5)),
        "R": (28, lambda w: [[(0, 1), (0, 0), (w * 0.55, 0)]
                             + arc(w * 0.55, 0.25, w * 0.42, 0.25, -math.pi / 2, math.pi / 2)
                             + [(0, 0.5)], [(w * 0.5, 0.5), (w, 1)]]),
        "M": (36, lambda w: [[(0, 1), (0, 0), (w / 2, 0.62), (w, 0), (w, 1)]]),
        "I": (0, lambda w: [[(0, 0), (0, 1)]]),
        "L": (24, lambda w: [[(0, 0), (0, 1), (w, 1)]]),
        "E": (24, lambda w: [[(w, 0), (0, 0), (0, 1), (w, 1)], [(0, 0.5), (w * 0.8, 0.5)]]),
        "X": (30, lambda w: [[(0, 0), (w, 1)], [(w, 0), (0, 1)]]),
    }


def word_mark():
    shapes = glyphs()
    word = "VORMILEX"
    gap = 18.0
    x = STROKE / 2 + 1.0
    segments = []
    for letter in word:
        w, draw = shapes[letter]
        for line in draw(w):
            pts = [(x + px, CAP_TOP + py * CAP) for px, py in line]
            segments += list(zip(pts, pts[1:]))
        x += w + gap
    half = STROKE / 2
    rows = []
    samples = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]
    for y in range(MARK_H):
        row = bytearray()
        near = [s for s in segments
                if min(s[0][1], s[1][1]) - half - 1 <= y + 1 and max(s[0][1], s[1][1]) + half + 1 >= y]
        for px in range(MARK_W):
            cover = 0
            for sx, sy in samples:
                fx, fy = px + sx, y + sy
                if any(segment_distance(fx, fy, a[0], a[1], b[0], b[1]) <= half for a, b in near):
                    cover += 1
            row += b"\xff\xff\xff" + bytes([round(255 * cover / len(samples))])
        rows.append(row)
    write_png(os.path.join(OUT, "vormilexlogo.png"), MARK_W, MARK_H, rows)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    background()
    word_mark()
    sys.stdout.write("wrote bg-vector.png and vormilexlogo.png in %s\n" % os.path.normpath(OUT))
