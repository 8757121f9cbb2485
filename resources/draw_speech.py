#!/usr/bin/env python3
"""Draws the pictures of the recognition wizard (run from resources/)."""
import math

from draw_images import TEXT, Canvas


def question_mark(size):
    # A grey ring holding a question mark: an open arc, a short stem, a dot.
    c = Canvas(size, size)
    r = size / 2
    c.ring(r, r, r - 1, size * 0.08, TEXT)
    arc_r = size * 0.16
    cx, cy = r, size * 0.38
    steps = 24
    for i in range(steps):
        a0 = math.pi * (1.0 + 1.5 * i / steps)
        a1 = math.pi * (1.0 + 1.5 * (i + 1) / steps)
        c.line(cx + math.cos(a0) * arc_r, cy + math.sin(a0) * arc_r,
               cx + math.cos(a1) * arc_r, cy + math.sin(a1) * arc_r, size * 0.09, TEXT)
    c.line(r, cy + arc_r, r, size * 0.62, size * 0.09, TEXT)
    c.circle(r, size * 0.75, size * 0.06, TEXT)
    return c


def main():
    question_mark(32).save("shibie/wenhao.png")


if __name__ == "__main__":
    main()
