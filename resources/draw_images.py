#!/usr/bin/env python3
"""Draws the program's pictures and writes them as PNG files under images/.

Pure standard library: shapes are rendered from signed distances with one
pixel of antialiasing. Run it again after changing a picture; the output is
kept in the repository and listed in images.qrc.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "images")

PANEL = (43, 43, 46, 255)
EDGE = (60, 60, 64, 255)
TEXT = (178, 178, 178, 255)
ACCENT = (41, 171, 226, 255)
WHITE = (255, 255, 255, 255)


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def blend(self, x, y, color, cover):
        if cover <= 0:
            return
        a = color[3] / 255.0 * min(cover, 1.0)
        p = self.px[y * self.w + x]
        out_a = a + p[3] * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = (color[i] * a + p[i] * p[3] * (1 - a)) / out_a
        p[3] = out_a

    def shape(self, sdf, color, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, int(y0) - 1), min(self.h, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0) - 1), min(self.w, int(math.ceil(x1)) + 1)):
                d = sdf(x + 0.5, y + 0.5)
                self.blend(x, y, color, 0.5 - d)

    def rounded_rect(self, x, y, w, h, r, color):
        cx, cy, hw, hh = x + w / 2, y + h / 2, w / 2, h / 2

        def sdf(px, py):
            qx = abs(px - cx) - hw + r
            qy = abs(py - cy) - hh + r
            outside = math.hypot(max(qx, 0), max(qy, 0))
            return outside + min(max(qx, qy), 0) - r
        self.shape(sdf, color, (x, y, x + w, y + h))

    def ring(self, cx, cy, r, width, color):
        self.shape(lambda px, py: abs(math.hypot(px - cx, py - cy) - r) - width / 2, color,
                   (cx - r - width, cy - r - width, cx + r + width, cy + r + width))

    def circle(self, cx, cy, r, color):
        self.shape(lambda px, py: math.hypot(px - cx, py - cy) - r, color,
                   (cx - r, cy - r, cx + r, cy + r))

    def line(self, x0, y0, x1, y1, width, color):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def sdf(px, py):
            t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
            return math.hypot(px - x0 - t * dx, py - y0 - t * dy) - width / 2
        self.shape(sdf, color, (min(x0, x1) - width, min(y0, y1) - width,
                                max(x0, x1) + width, max(y0, y1) + width))

    def save(self, name):
        path = os.path.join(OUT, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                raw += bytes((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))

        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def panel(w, h, radius=8):
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, radius, EDGE)
    c.rounded_rect(1, 1, w - 2, h - 2, radius - 1, PANEL)
    return c


def product_icon(size):
    c = Canvas(size, size)
    s = size / 48.0
    c.rounded_rect(2 * s, 2 * s, 44 * s, 44 * s, 10 * s, ACCENT)
    c.rounded_rect(10 * s, 25 * s, 28 * s, 5 * s, 2.5 * s, WHITE)
    c.rounded_rect(14 * s, 33 * s, 20 * s, 5 * s, 2.5 * s, (255, 255, 255, 200))
    c.circle(24 * s, 15 * s, 5 * s, WHITE)
    return c


def close_cross(size, color):
    c = Canvas(size, size)
    m = size * 0.15
    c.line(m, m, size - m, size - m, size * 0.12, color)
    c.line(size - m, m, m, size - m, size * 0.12, color)
    return c


def tip_mark(size):
    c = Canvas(size, size)
    r = size / 2
    c.circle(r, r, r - 1, ACCENT)
    c.line(r, size * 0.24, r, size * 0.58, size * 0.1, WHITE)
    c.circle(r, size * 0.74, size * 0.06, WHITE)
    return c


def radio(size, checked):
    c = Canvas(size, size)
    r = size / 2
    c.ring(r, r, r - 1.5, 1.6, ACCENT if checked else TEXT)
    if checked:
        c.circle(r, r, r * 0.45, ACCENT)
    return c


def main():
    product_icon(48).save("about/tubiao.png")
    product_icon(144).save("about/tubiao2.png")
    close_cross(20, TEXT).save("about/close.png")
    close_cross(20, TEXT).save("first/close.png")
    tip_mark(70).save("input/tip.png")
    radio(24, True).save("editor/right/radio1.png")
    radio(24, False).save("editor/right/radio2.png")
    panel(360, 187).save("input/background.png")
    panel(540, 242).save("output/background.png")
    panel(540, 368).save("about/background.png")
    panel(867, 548, 10).save("first/firstbottome.png")


if __name__ == "__main__":
    main()
