#!/usr/bin/env python3
"""Draws the editor window's background and the help window's chat-account
picture: a QR-like pattern of modules (a placeholder, it encodes nothing),
written as PNG data under the .jpg alias the window asks for; Qt recognises
the format by content. Run from any folder; listed in editorwindow.qrc."""
import random

from draw_images import Canvas

BLACK = (20, 20, 22, 255)
WHITE = (255, 255, 255, 255)


def finder(c, x, y, m):
    c.rounded_rect(x, y, 7 * m, 7 * m, 0, BLACK)
    c.rounded_rect(x + m, y + m, 5 * m, 5 * m, 0, WHITE)
    c.rounded_rect(x + 2 * m, y + 2 * m, 3 * m, 3 * m, 0, BLACK)


def qr_pattern(modules=25, m=6, quiet=4):
    size = (modules + 2 * quiet) * m
    c = Canvas(size, size)
    c.rounded_rect(0, 0, size, size, 0, WHITE)
    rng = random.Random(20240611)
    o = quiet * m
    reserved = set()
    for fx, fy in ((0, 0), (modules - 7, 0), (0, modules - 7)):
        finder(c, o + fx * m, o + fy * m, m)
        for i in range(-1, 8):
            for j in range(-1, 8):
                reserved.add((fx + i, fy + j))
    for y in range(modules):
        for x in range(modules):
            if (x, y) in reserved:
                continue
            if rng.random() < 0.5:
                c.rounded_rect(o + x * m, o + y * m, m, m, 0, BLACK)
    return c


def editor_background(w=160, h=100):
    # Stretched over the whole window; the panels cover most of it.
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 0, (24, 24, 26, 255))
    return c


def main():
    qr_pattern().save("editorwindow/erweima.png")
    editor_background().save("editorwindow/bottom1.png")


if __name__ == "__main__":
    main()
