#!/usr/bin/env python3
"""Writes Tests/Engine/Gr/Fnt/Data/HelloShadow.png: the sheet region that a text model of "Hello"
in white with the shadow effect takes, worked out here without the engine. Glyph coverage comes
from the grid drawing (glyphs.txt through the same doubling and corner softening that makes the
built-in set), then the rules of the font: glyph profiles, the pen with its profile kerning, the
band of coverage, the down-right shadow converter, the colour ramp and its blends over black,
and the 8-to-4-bit reduction of the image code. Texels of ARGB 4444 are written as RGBA, each
4-bit channel times 17.

Run it after changing glyphs.txt or the rules above: python3 Tools/FntBuiltin/MakeTextGolden.py"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import MakeFntBuiltin as builtin  # noqa: E402

OUT = os.path.join(HERE, '..', '..', 'Tests', 'Engine', 'Gr', 'Fnt', 'Data', 'HelloShadow.png')
TEXT = 'Hello'
COLOR = 0xFFFFFFFF
CELL = 21
LEVELS = (0, 255, 255, 255)  # transparent, opaque, colour, bright: the built-in font's
SPACING = (CELL + 23) // 24
THRESHOLD = (LEVELS[0] + LEVELS[1]) // 2
U32 = 0xFFFFFFFF


def glyphs():
    """Per character: (top, coverage rows)."""
    out = {}
    for code, rows in zip(range(33, 127), builtin.read_glyphs(os.path.join(HERE, 'glyphs.txt'))):
        nibbles, top = builtin.render(rows)
        out[chr(code)] = (top, [[builtin.LEVELS[v] for v in row] for row in nibbles])
    return out


def profile(top, bitmap):
    """Per quarter of the cell: first ink column and ink width (letters are analysed)."""
    lo, hi = [None] * 4, [None] * 4
    for r, row in enumerate(bitmap):
        q = min(4 * (top + r) // CELL, 3)
        for c, v in enumerate(row):
            if v >= THRESHOLD:
                lo[q] = c if lo[q] is None else min(lo[q], c)
                hi[q] = c if hi[q] is None else max(hi[q], c)
    left = [U32 if lo[q] is None else lo[q] for q in range(4)]
    width = [0 if lo[q] is None else hi[q] - lo[q] + 1 for q in range(4)]
    return left, width


class Pen:
    def __init__(self):
        self.x = 0
        self.edge = [0] * 4

    def place(self, left, width, a):
        ink = 0
        for k in range(4):
            if width[k]:
                c = self.edge[k] - left[k] if left[k] <= self.edge[k] else self.edge[k]
                self.x = max(self.x, c)
                ink = max(ink, left[k] + width[k])
        self.x += a
        t = ink // 3
        for k in range(4):
            if self.edge[k] >= t:
                self.x = max(self.x, self.edge[k] - t)
        return self.x

    def commit(self, left, width, a):
        self.x += a
        for k in range(4):
            e = self.x + (left[k] + width[k] if width[k] else 0)
            self.edge[k] = max(self.edge[k] + a, e)
        return max([self.x] + self.edge)


def pow2(n):
    p = 1
    while p < n:
        p *= 2
    return p


def ramp():
    """Normal entries, then 16 rows over black shadow of coverage 16 r: ARGB 8888 values."""
    l0, l1, l2, l3 = LEVELS
    c = [(COLOR >> (8 * k)) & 0xFF for k in range(4)]  # blue, green, red, alpha
    dark = [c[k] * min(l1, l2) // l2 for k in range(3)]
    bright = [min(255, (5 * c[k] + max(c[m] for m in range(3) if m != k)) // 3) for k in range(3)]

    def alpha(j):
        if j <= l0:
            return 0
        return c[3] * (j - l0) // (l1 - l0) if j < l1 else c[3]

    def colour(j):
        if j <= l1:
            return dark
        if j <= l2:
            return [dark[k] + (c[k] - dark[k]) * (j - l1) // (l2 - l1) for k in range(3)]
        if j < l3:
            return [c[k] + (bright[k] - c[k]) * (j - l2) // (l3 - l2) for k in range(3)]
        return bright

    def pack(a, bgr):
        return a << 24 | bgr[2] << 16 | bgr[1] << 8 | bgr[0]

    normal = [pack(alpha(j), colour(j)) for j in range(256)]
    blended = []
    for r in range(16):
        a_s = alpha(16 * r)
        row = []
        for j in range(256):
            a_t = alpha(j)
            total = 255 - (255 - a_s) * (255 - a_t) // 255
            bgr = colour(j) if total == 0 else [ch * a_t // total for ch in colour(j)]
            row.append(pack(total, bgr))
        blended.append(row)
    return normal, blended


def to4444(argb):
    def down(v):  # EQ_DN(4, 8)
        return (v - (v >> 4) + 8) >> 4
    return tuple(down((argb >> s) & 0xFF) for s in (24, 16, 8, 0))


def main():
    font = glyphs()
    pen = Pen()
    placed, extent = [], 0
    for ch in TEXT:
        top, bitmap = font[ch]
        left, width = profile(top, bitmap)
        x = pen.place(left, width, 0)
        extent = pen.commit(left, width, SPACING)
        placed.append((x, top, bitmap))

    # One band: text columns -1 .. extent + 1, cell rows plus a spare, sides up to powers of two.
    band_w, band_h = max(4, pow2(extent + 2)), max(4, pow2(CELL + 1))
    assert band_w <= 256
    cov = [[0] * band_w for _ in range(band_h)]
    for x, top, bitmap in placed:
        for r, row in enumerate(bitmap):
            for c, v in enumerate(row):
                cov[top + r][x + 1 + c] = max(cov[top + r][x + 1 + c], v)

    normal, blended = ramp()
    page_w = max(4, band_h, band_w)
    region_h = min(band_h, max(4, 4 * (CELL // 4) + 4))
    pixels = []
    for y in range(region_h):
        row = []
        for x in range(page_w):
            v = cov[y][x]
            n = cov[y - 1][x - 1] if x and y else 0
            row.append(to4444(normal[v] if n == 0 else blended[n // 16][v]))
        pixels.append(row)

    raw = b''.join(b'\0' + bytes(17 * ch for a, r, g, b in row for ch in (r, g, b, a)) for row in pixels)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', page_w, region_h, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    open(OUT, 'wb').write(png)
    print('%s: %d x %d, text %d pixels wide' % (os.path.normpath(OUT), page_w, region_h, extent))


if __name__ == '__main__':
    main()
