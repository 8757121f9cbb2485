#!/usr/bin/env python3
"""Draws the pictures of the editor's title bar, its menus' sub-menu arrows
and the account dialog's background. Run from any folder; writes under
images/ and is listed in topeditor.qrc."""
from draw_images import ACCENT, PANEL, TEXT, WHITE, Canvas, panel, product_icon, close_cross

BUTTON = (57, 57, 61, 255)
BUTTON_EDGE = (71, 71, 77, 255)
FAILURE = (226, 74, 74, 255)


def flat_button(w, h, fill, edge=None):
    c = Canvas(w, h)
    if edge:
        c.rounded_rect(0, 0, w, h, 3, edge)
        c.rounded_rect(1, 1, w - 2, h - 2, 2, fill)
    else:
        c.rounded_rect(0, 0, w, h, 3, fill)
    return c


def down_arrow(w, h, color):
    c = Canvas(w, h)
    c.line(1, 1, w / 2, h - 1, 1.4, color)
    c.line(w / 2, h - 1, w - 1, 1, 1.4, color)
    return c


def right_arrow(size, color):
    c = Canvas(size, size)
    c.line(size * 0.35, size * 0.2, size * 0.7, size * 0.5, size * 0.12, color)
    c.line(size * 0.7, size * 0.5, size * 0.35, size * 0.8, size * 0.12, color)
    return c


def badge(size, fill, strokes):
    # A round mark with white strokes, given as fractions of its size.
    c = Canvas(size, size)
    r = size / 2
    c.circle(r, r, r - 0.5, fill)
    for x0, y0, x1, y1 in strokes:
        c.line(size * x0, size * y0, size * x1, size * y1, size * 0.12, WHITE)
    return c


def check_mark(size):
    return badge(size, ACCENT, [(0.25, 0.52, 0.43, 0.7), (0.43, 0.7, 0.76, 0.32)])


def cross_mark(size):
    # The failed autosave's mark.
    return badge(size, FAILURE, [(0.32, 0.32, 0.68, 0.68), (0.68, 0.32, 0.32, 0.68)])


def person(size):
    c = Canvas(size, size)
    r = size / 2
    c.circle(r, r, r - 0.5, BUTTON_EDGE)
    c.circle(r, size * 0.4, size * 0.17, TEXT)
    c.rounded_rect(size * 0.22, size * 0.62, size * 0.56, size * 0.3, size * 0.14, TEXT)
    return c


def export_glyph(w, h):
    c = Canvas(w, h)
    c.line(w / 2, h * 0.08, w / 2, h * 0.62, w * 0.14, WHITE)
    c.line(w * 0.18, h * 0.32, w / 2, h * 0.08, w * 0.14, WHITE)
    c.line(w * 0.82, h * 0.32, w / 2, h * 0.08, w * 0.14, WHITE)
    c.line(w * 0.08, h * 0.9, w * 0.92, h * 0.9, w * 0.14, WHITE)
    return c


def minimise(size):
    c = Canvas(size, size)
    c.line(1, size / 2, size - 1, size / 2, 1.6, TEXT)
    return c


def maximise(size, restored):
    # "max.png" is shown while the editor is maximised: it offers the restore.
    c = Canvas(size, size)
    if restored:
        c.rounded_rect(size * 0.3, 0.5, size * 0.65, size * 0.65, 1, TEXT)
        c.rounded_rect(size * 0.3 + 1.4, 1.9, size * 0.65 - 2.8, size * 0.65 - 2.8, 0.5, PANEL)
        c.rounded_rect(0.5, size * 0.32, size * 0.65, size * 0.65, 1, TEXT)
        c.rounded_rect(1.9, size * 0.32 + 1.4, size * 0.65 - 2.8, size * 0.65 - 2.8, 0.5, PANEL)
    else:
        c.rounded_rect(0.5, 0.5, size - 1, size - 1, 1.5, TEXT)
        c.rounded_rect(2, 2, size - 4, size - 4, 0.5, PANEL)
    return c


def main():
    product_icon(48).save("editor/top/tubiao.png")
    flat_button(112, 40, BUTTON, BUTTON_EDGE).save("editor/top/candanbottom.png")
    down_arrow(16, 8, TEXT).save("editor/top/jiantou.png")
    check_mark(24).save("editor/top/duihao.png")
    cross_mark(24).save("editor/top/chahao.png")
    flat_button(72, 40, BUTTON).save("editor/top/versionbottom.png")
    person(40).save("editor/top/login.png")
    flat_button(128, 40, ACCENT).save("editor/top/daochubottom.png")
    export_glyph(22, 30).save("editor/top/daochutubiao.png")
    minimise(20).save("editor/top/min1.png")
    maximise(24, True).save("editor/top/max.png")
    maximise(24, False).save("editor/top/max1.png")
    close_cross(20, TEXT).save("editor/top/close.png")
    # The fall-back arrow serves every scale without a picture of its own,
    # most often 200 %: drawn for that one, Qt scales it for the others.
    right_arrow(24, TEXT).save("editor/subtitle/rightarrow.png")
    for percent in (100, 125, 150, 175):
        right_arrow(12 * percent // 100, TEXT).save("editor/subtitle/rightarrow%d.png" % percent)
    panel(611, 433, 10).save("login/bottom1.png")


if __name__ == "__main__":
    main()
