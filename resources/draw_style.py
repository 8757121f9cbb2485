#!/usr/bin/env python3
"""Draws the pictures of the editor's style panel (section switches, reset
and tip marks, font toggles, position and fit buttons, slider arrows, colour
button) and the style scroll bar's arrows. Run from any folder; writes under
images/ and is listed in style.qrc."""
import math

from draw_images import ACCENT, TEXT, WHITE, Canvas, radio, tip_mark

FIELD = (57, 57, 61, 255)
FIELD_EDGE = (71, 71, 77, 255)
CHOSEN = (24, 24, 25, 255)
DIM = (128, 128, 128, 255)


def refresh_mark(size, color):
    c = Canvas(size, size)
    r, w = size * 0.34, size * 0.12
    cx = cy = size / 2
    # An open circle with an arrow head at its end.
    steps = 24
    for i in range(steps):
        a0 = math.radians(40 + 300 * i / steps)
        a1 = math.radians(40 + 300 * (i + 1) / steps)
        c.line(cx + r * math.cos(a0), cy - r * math.sin(a0), cx + r * math.cos(a1), cy - r * math.sin(a1), w, color)
    tip = (cx + r * math.cos(math.radians(40)), cy - r * math.sin(math.radians(40)))
    c.line(tip[0], tip[1], tip[0] - size * 0.22, tip[1] - size * 0.02, w, color)
    c.line(tip[0], tip[1], tip[0] + size * 0.02, tip[1] + size * 0.22, w, color)
    return c


def letter(w, h, kind, color):
    c = Canvas(w, h)
    s = w * 0.12
    if kind == "B":
        c.line(w * 0.25, h * 0.1, w * 0.25, h * 0.9, s * 1.6, color)
        c.line(w * 0.25, h * 0.1, w * 0.62, h * 0.1, s * 1.4, color)
        c.line(w * 0.62, h * 0.1, w * 0.72, h * 0.3, s * 1.4, color)
        c.line(w * 0.72, h * 0.3, w * 0.25, h * 0.5, s * 1.4, color)
        c.line(w * 0.25, h * 0.5, w * 0.8, h * 0.7, s * 1.4, color)
        c.line(w * 0.8, h * 0.7, w * 0.62, h * 0.9, s * 1.4, color)
        c.line(w * 0.62, h * 0.9, w * 0.25, h * 0.9, s * 1.4, color)
    elif kind == "I":
        c.line(w * 0.62, h * 0.1, w * 0.38, h * 0.9, s * 1.2, color)
        c.line(w * 0.4, h * 0.1, w * 0.85, h * 0.1, s, color)
        c.line(w * 0.15, h * 0.9, w * 0.6, h * 0.9, s, color)
    else:
        c.line(w * 0.25, h * 0.08, w * 0.25, h * 0.55, s, color)
        c.line(w * 0.75, h * 0.08, w * 0.75, h * 0.55, s, color)
        c.line(w * 0.25, h * 0.55, w * 0.5, h * 0.72, s, color)
        c.line(w * 0.5, h * 0.72, w * 0.75, h * 0.55, s, color)
        c.line(w * 0.12, h * 0.92, w * 0.88, h * 0.92, s, color)
    return c


def segment(w, h, side, fill, edge):
    """One part of a joined button row: rounded on its outer side only."""
    c = Canvas(w, h)
    r = 4
    if side == "left":
        c.rounded_rect(0, 0, w + r, h, r, edge)
        c.rounded_rect(1, 1, w + r - 2, h - 2, r - 1, fill)
    elif side == "right":
        c.rounded_rect(-r, 0, w + r, h, r, edge)
        c.rounded_rect(-r + 1, 1, w + r - 2, h - 2, r - 1, fill)
    else:
        c.rounded_rect(-r, 0, w + 2 * r, h, r, edge)
        c.rounded_rect(-r + 1, 1, w + 2 * r - 2, h - 2, r - 1, fill)
    return c


def chevron(w, h, up, color):
    c = Canvas(w, h)
    y0, y1 = (h * 0.85, h * 0.15) if up else (h * 0.15, h * 0.85)
    c.line(w * 0.1, y0, w / 2, y1, max(1.0, h * 0.3), color)
    c.line(w / 2, y1, w * 0.9, y0, max(1.0, h * 0.3), color)
    return c


def rounded(w, h, r, fill, edge=None):
    c = Canvas(w, h)
    if edge:
        c.rounded_rect(0, 0, w, h, r, edge)
        c.rounded_rect(1, 1, w - 2, h - 2, r - 1, fill)
    else:
        c.rounded_rect(0, 0, w, h, r, fill)
    return c


def main():
    right = "editor/right/"
    radio(24, False).save(right + "radio.png")
    refresh_mark(24, TEXT).save(right + "refresh.png")
    tip_mark(32).save(right + "tanhao.png")
    for name, kind in (("T1", "B"), ("T2", "I"), ("T3", "U")):
        letter(24, 24, kind, TEXT).save(right + name + ".png")
        letter(24, 24, kind, ACCENT).save(right + name + "1.png")
    for name, side in (("locationleft", "left"), ("locationmid", "mid"), ("locationright", "right")):
        segment(146, 48, side, FIELD, FIELD_EDGE).save(right + name + ".png")
        segment(146, 48, side, CHOSEN, ACCENT).save(right + name + "1.png")
    segment(144, 48, "left", FIELD, FIELD_EDGE).save(right + "locationleft2.png")
    segment(144, 48, "left", CHOSEN, ACCENT).save(right + "locationleft3.png")
    chevron(16, 8, True, TEXT).save(right + "labeljiantoutop.png")
    chevron(16, 8, False, TEXT).save(right + "labeljiantoubottom.png")
    rounded(48, 48, 8, FIELD).save(right + "label2bottom.png")
    rounded(176, 48, 8, FIELD, FIELD_EDGE).save(right + "blackbutton.png")
    chevron(16, 8, False, TEXT).save(right + "jiantou.png")
    chevron(14, 9, False, DIM).save("img2/down1.png")
    chevron(14, 9, True, DIM).save("img2/up1.png")
    chevron(14, 9, False, WHITE).save("img2/down.png")
    chevron(14, 9, True, WHITE).save("img2/up.png")


if __name__ == "__main__":
    main()
