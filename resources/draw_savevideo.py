#!/usr/bin/env python3
"""Draws the pictures of the video export dialog (run from resources/)."""
import math

from draw_images import ACCENT, EDGE, PANEL, TEXT, Canvas


def background(w, h):
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 8, EDGE)
    c.rounded_rect(1, 1, w - 2, h - 2, 7, PANEL)
    return c


def loading(size, step):
    # Eight dots on a ring; the bright one moves a step clockwise per frame.
    c = Canvas(size, size)
    r = size / 2
    for i in range(8):
        angle = 2 * math.pi * i / 8 - math.pi / 2
        age = (step - i) % 8
        alpha = 255 if age == 0 else max(60, 200 - age * 30)
        color = (ACCENT[0], ACCENT[1], ACCENT[2], alpha)
        c.circle(r + math.cos(angle) * r * 0.68, r + math.sin(angle) * r * 0.68,
                 size * (0.13 if age == 0 else 0.1), color)
    return c


def folder(size):
    c = Canvas(size, size)
    s = size / 22.0
    c.rounded_rect(2 * s, 5 * s, 8 * s, 4 * s, 1.2 * s, TEXT)
    c.rounded_rect(2 * s, 7 * s, 18 * s, 11 * s, 1.5 * s, TEXT)
    c.rounded_rect(3.5 * s, 9 * s, 15 * s, 7.5 * s, 1 * s, PANEL)
    return c


def main():
    background(540, 360).save("savevideo/bb.png")
    for step in range(8):
        loading(32, step).save("savevideo/loading%d.png" % step)
    folder(44).save("savevideo/open1.png")


if __name__ == "__main__":
    main()
