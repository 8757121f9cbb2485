#!/usr/bin/env python3
"""Draws the home window's import panel and feature cards (run from resources/)."""
from draw_images import ACCENT, EDGE, PANEL, TEXT, WHITE, Canvas

CARD = (36, 36, 39, 255)
DIM = (178, 178, 178, 150)


def plus_button(size):
    # Accent disc with a white plus.
    c = Canvas(size, size)
    r = size / 2
    c.circle(r, r, r - 1, ACCENT)
    arm = size * 0.26
    c.line(r - arm, r, r + arm, r, size * 0.08, WHITE)
    c.line(r, r - arm, r, r + arm, size * 0.08, WHITE)
    return c


def import_panel(w, h):
    # Dark panel with a dashed inner edge that invites a drop.
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 10, PANEL)
    m, dash, gap = 12, 10, 6
    x = m
    while x < w - m:
        x1 = min(x + dash, w - m)
        c.line(x, m, x1, m, 1.5, EDGE)
        c.line(x, h - m, x1, h - m, 1.5, EDGE)
        x += dash + gap
    y = m
    while y < h - m:
        y1 = min(y + dash, h - m)
        c.line(m, y, m, y1, 1.5, EDGE)
        c.line(w - m, y, w - m, y1, 1.5, EDGE)
        y += dash + gap
    return c


def card(w, h, draw_icon):
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 8, CARD)
    draw_icon(c, w / 2, 34)
    return c


def icon_autogen(c, cx, cy):
    # A microphone over a caption line.
    c.rounded_rect(cx - 7, cy - 20, 14, 24, 7, ACCENT)
    c.ring(cx, cy - 2, 12, 2, TEXT)
    c.line(cx, cy + 10, cx, cy + 16, 2, TEXT)
    c.rounded_rect(cx - 22, cy + 19, 44, 4, 2, DIM)


def icon_bilingual(c, cx, cy):
    # Two overlapping caption bubbles.
    c.rounded_rect(cx - 26, cy - 18, 32, 22, 5, ACCENT)
    c.rounded_rect(cx - 6, cy - 4, 32, 22, 5, TEXT)
    c.rounded_rect(cx - 20, cy - 10, 18, 3, 1.5, WHITE)
    c.rounded_rect(cx, cy + 5, 18, 3, 1.5, PANEL)


def icon_editor(c, cx, cy):
    # A timeline with blocks and a play head.
    c.rounded_rect(cx - 28, cy - 6, 56, 14, 3, EDGE)
    c.rounded_rect(cx - 24, cy - 3, 16, 8, 2, ACCENT)
    c.rounded_rect(cx - 4, cy - 3, 22, 8, 2, TEXT)
    c.line(cx + 8, cy - 18, cx + 8, cy + 14, 2, WHITE)


def icon_formats(c, cx, cy):
    # Three stacked file sheets.
    for i, color in enumerate((EDGE, TEXT, ACCENT)):
        x = cx - 22 + i * 12
        c.rounded_rect(x, cy - 18 + i * 3, 22, 30, 3, color)
    c.rounded_rect(cx + 6, cy - 6, 12, 2.5, 1, WHITE)
    c.rounded_rect(cx + 6, cy, 12, 2.5, 1, WHITE)


def main():
    plus_button(96).save("first/jiahao.png")
    import_panel(560, 240).save("first/mid2.png")
    card(194, 96, icon_autogen).save("first/autogensub.png")
    card(194, 96, icon_bilingual).save("first/shuangyusub.png")
    card(194, 96, icon_editor).save("first/gaoxiaosubeditor.png")
    card(194, 96, icon_formats).save("first/fengfusubformat.png")


if __name__ == "__main__":
    main()
