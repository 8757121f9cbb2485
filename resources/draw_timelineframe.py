#!/usr/bin/env python3
"""Draws the timeline toolbar's buttons, its hidden zoom buttons and the track
header's language switch (twice their shown size, for sharp scaling) under
images/editor/timeline/; listed in timelineframe.qrc."""
from draw_images import Canvas

GREY = (128, 128, 128, 255)
BLUE = (49, 144, 240, 255)
FACE = (57, 57, 61, 255)
FACE_ON = (36, 62, 88, 255)


def button(face=FACE):
    c = Canvas(74, 40)
    c.rounded_rect(0, 0, 74, 40, 6, face)
    return c


def plus(c, cx, cy, r, color):
    c.line(cx - r, cy, cx + r, cy, 3, color)
    c.line(cx, cy - r, cx, cy + r, 3, color)


def add(color):
    c = button()
    plus(c, 37, 20, 9, color)
    return c


def delete(color):
    c = button()
    c.line(28, 20, 46, 20, 3, color)
    return c


def split(color):
    c = button()
    c.rounded_rect(16, 13, 16, 14, 3, color)
    c.rounded_rect(42, 13, 16, 14, 3, color)
    c.line(37, 8, 37, 32, 2, color)
    return c


def merge(color, toward_left):
    c = button()
    if toward_left:
        c.rounded_rect(14, 13, 18, 14, 3, color)
        c.line(56, 20, 38, 20, 2.5, color)
        c.line(38, 20, 44, 14, 2.5, color)
        c.line(38, 20, 44, 26, 2.5, color)
    else:
        c.rounded_rect(42, 13, 18, 14, 3, color)
        c.line(18, 20, 36, 20, 2.5, color)
        c.line(36, 20, 30, 14, 2.5, color)
        c.line(36, 20, 30, 26, 2.5, color)
    return c


def all_move(on):
    color = BLUE if on else GREY
    c = button(FACE_ON if on else FACE)
    for x in (14, 31, 48):
        c.rounded_rect(x, 10, 12, 8, 2, color)
    c.line(14, 28, 60, 28, 2.5, color)
    c.line(60, 28, 55, 23, 2.5, color)
    c.line(60, 28, 55, 33, 2.5, color)
    return c


def turn(color, forward):
    c = button()
    a, b = (26, 48) if not forward else (48, 26)
    c.line(a, 16, b, 16, 2.5, color)
    c.line(b, 16, b, 28, 2.5, color)
    c.line(b, 28, a + (6 if not forward else -6), 28, 2.5, color)
    c.line(a, 16, a + (5 if not forward else -5), 11, 2.5, color)
    c.line(a, 16, a + (5 if not forward else -5), 21, 2.5, color)
    return c


def small_square(glyph):
    c = Canvas(36, 36)
    c.rounded_rect(0, 0, 36, 36, 6, FACE)
    glyph(c)
    return c


def magnifier(with_plus):
    def glyph(c):
        c.ring(15, 15, 8, 2.5, GREY)
        c.line(21, 21, 29, 29, 3, GREY)
        c.line(11, 15, 19, 15, 2, GREY)
        if with_plus:
            c.line(15, 11, 15, 19, 2, GREY)
    return small_square(glyph)


def switch():
    c = Canvas(40, 40)
    c.line(13, 8, 13, 32, 2.5, (178, 178, 178, 255))
    c.line(13, 8, 7, 14, 2.5, (178, 178, 178, 255))
    c.line(13, 8, 19, 14, 2.5, (178, 178, 178, 255))
    c.line(27, 8, 27, 32, 2.5, (178, 178, 178, 255))
    c.line(27, 32, 21, 26, 2.5, (178, 178, 178, 255))
    c.line(27, 32, 33, 26, 2.5, (178, 178, 178, 255))
    return c


def main():
    d = "editor/timeline/"
    add(GREY).save(d + "add.png")
    add(BLUE).save(d + "add1.png")
    delete(GREY).save(d + "del.png")
    delete(BLUE).save(d + "del1.png")
    split(GREY).save(d + "mid.png")
    split(BLUE).save(d + "mid1.png")
    merge(GREY, True).save(d + "left1.png")
    merge(BLUE, True).save(d + "right2.png")
    merge(GREY, False).save(d + "right1.png")
    merge(BLUE, False).save(d + "left2.png")
    all_move(True).save(d + "allmove1.png")
    all_move(False).save(d + "allmove2.png")
    turn(GREY, False).save(d + "undo.png")
    turn(BLUE, False).save(d + "undo1.png")
    turn(GREY, True).save(d + "redo.png")
    turn(BLUE, True).save(d + "redo1.png")
    small_square(lambda c: (c.line(10, 18, 26, 18, 2.5, GREY), c.line(18, 10, 18, 26, 2.5, GREY))).save(d + "add2.png")
    small_square(lambda c: c.line(10, 18, 26, 18, 2.5, GREY)).save(d + "smalldel.png")
    magnifier(False).save(d + "fangdajing11.png")
    magnifier(True).save(d + "fangdajing10.png")
    switch().save(d + "switch3.png")


if __name__ == "__main__":
    main()
