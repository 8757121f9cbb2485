#!/usr/bin/env python3
"""Draws the pictures of the presets and the template grid: the twelve preset
looks, the category box's arrows, the link to the template web page and the
grid's refresh button. Run from any folder; writes under images/ and is
listed in moban.qrc. The one JPEG goes through ffmpeg."""
import os
import subprocess

from draw_images import ACCENT, OUT, TEXT, WHITE, Canvas
from draw_style import chevron, refresh_mark

TILE = (57, 57, 61, 255)
BLACK = (0, 0, 0, 255)


def rgb(r, g, b):
    return (r, g, b, 255)


# Text colour, outline colour (None: off), box colour (None: off), as the
# preset buttons apply them.
PRESETS = [
    ("xingzhuang0.png", rgb(0, 0, 0), None, None),
    ("xingzhuang1.png", rgb(255, 255, 255), None, None),
    ("xingzhuang2.png", rgb(0, 0, 0), rgb(255, 255, 255), None),
    ("xingzhuang3.png", rgb(255, 217, 26), None, None),
    ("xingzhuang4.png", rgb(255, 255, 255), rgb(0, 110, 255), None),
    ("xingzhuang5.png", rgb(255, 255, 255), rgb(255, 0, 0), None),
    ("xingzhuang6.png", rgb(194, 242, 242), rgb(0, 110, 255), None),
    ("xingzhuang7.png", rgb(255, 235, 238), rgb(229, 57, 53), None),
    ("xingzhuang83.jpg", rgb(255, 255, 255), None, rgb(0, 0, 0)),
    ("xingzhuang9.png", rgb(0, 0, 0), None, rgb(255, 255, 255)),
    ("xingzhuang10.png", rgb(0, 0, 0), None, rgb(255, 217, 26)),
    ("xingzhuang11.png", rgb(255, 255, 255), None, rgb(0, 110, 255)),
]


def glyph(c, strokes, width, color):
    for x0, y0, x1, y1 in strokes:
        c.line(x0, y0, x1, y1, width, color)


def preset(size, text, outline, box):
    """A tile with a sample letter "A" in the preset's look; a black text
    without box or outline sits on a light tile so that it shows."""
    c = Canvas(size, size)
    plain_dark = box is None and outline is None and text == BLACK
    c.rounded_rect(0, 0, size, size, size * 0.16, rgb(200, 200, 204) if plain_dark else TILE)
    if box is not None:
        c.rounded_rect(size * 0.14, size * 0.2, size * 0.72, size * 0.6, size * 0.06, box)
    s = size / 48.0
    strokes = [(16 * s, 34 * s, 24 * s, 13 * s), (24 * s, 13 * s, 32 * s, 34 * s), (19 * s, 27 * s, 29 * s, 27 * s)]
    if outline is not None:
        glyph(c, strokes, 7 * s, outline)
    glyph(c, strokes, 3.4 * s, text)
    return c


def link_tile(w, h):
    """The link to the template web page: a globe and a plus."""
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 6, TILE)
    cx, cy, r = w / 2, h / 2, h * 0.28
    c.circle(cx, cy, r, ACCENT)
    c.circle(cx, cy, r - 2.5, TILE)
    c.line(cx - r, cy, cx + r, cy, 2, ACCENT)
    c.line(cx, cy - r, cx, cy + r, 2, ACCENT)
    c.line(cx + r + 10, cy, cx + r + 22, cy, 3, TEXT)
    c.line(cx + r + 16, cy - 6, cx + r + 16, cy + 6, 3, TEXT)
    return c


def to_jpeg(png_name, jpg_name):
    src = os.path.join(OUT, png_name)
    dst = os.path.join(OUT, jpg_name)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", src, "-q:v", "2", dst], check=True)
    os.remove(src)


def main():
    right = "editor/right/"
    for name, text, outline, box in PRESETS:
        tile = preset(96, text, outline, box)
        if name.endswith(".jpg"):
            tile.save(right + "xingzhuang83_tmp.png")
            to_jpeg(right + "xingzhuang83_tmp.png", right + name)
        else:
            tile.save(right + name)
    chevron(16, 8, False, TEXT).save(right + "jiantou2.png")
    chevron(12, 6, False, TEXT).save(right + "jiantou3.png")
    link_tile(312, 112).save(right + "customerweb.png")
    refresh_mark(44, TEXT).save(right + "customerrefresh.png")
    refresh_mark(44, ACCENT).save(right + "customerrefresh1.png")


if __name__ == "__main__":
    main()
