#!/usr/bin/env python3
"""Draws the home window's pictures: import panel, feature cards, drafts
strip, batch bar and title bar (run from resources/)."""
from draw_images import ACCENT, EDGE, PANEL, TEXT, WHITE, Canvas, product_icon
from draw_topeditor import BUTTON, BUTTON_EDGE, down_arrow, flat_button, person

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


GREY = (128, 128, 128, 255)


def chevron(w, h, pointing_left):
    # A thin arrow for paging the strip.
    c = Canvas(w, h)
    tip, back = (1.5, w - 1.5) if pointing_left else (w - 1.5, 1.5)
    c.line(back, h * 0.3, tip, h / 2, 1.6, TEXT)
    c.line(tip, h / 2, back, h * 0.7, 1.6, TEXT)
    return c


def more_dots(size):
    # The tile's menu button: three dots on a dark disc.
    c = Canvas(size, size)
    r = size / 2
    c.circle(r, r, r - 1, (0, 0, 0, 150))
    for dx in (-0.28, 0, 0.28):
        c.circle(r + dx * size, r, size * 0.07, WHITE)
    return c


def empty_strip(w, h):
    # The hint shown while there is no draft: an empty film frame.
    c = Canvas(w, h)
    cx = w / 2
    c.rounded_rect(cx - 34, 14, 68, 48, 6, EDGE)
    c.rounded_rect(cx - 31, 17, 62, 42, 4, PANEL)
    for i in range(5):
        x = cx - 27 + i * 12
        c.rounded_rect(x, 20, 6, 4, 1, EDGE)
        c.rounded_rect(x, 52, 6, 4, 1, EDGE)
    c.line(cx - 8, 30, cx - 8, 46, 2, TEXT)
    c.line(cx - 8, 30, cx + 8, 38, 2, TEXT)
    c.line(cx + 8, 38, cx - 8, 46, 2, TEXT)
    return c


def bin_icon(w, h, color):
    # A waste bin for the batch bar's delete button.
    c = Canvas(w, h)
    c.rounded_rect(0, h * 0.12, w, h * 0.12, 0.5, color)
    c.rounded_rect(w * 0.32, 0, w * 0.36, h * 0.14, 0.5, color)
    c.rounded_rect(w * 0.1, h * 0.3, w * 0.8, h * 0.7, 1, color)
    return c


def check_box(size, checked):
    c = Canvas(size, size)
    r = size / 2
    if checked:
        c.circle(r, r, r - 1, ACCENT)
        c.line(size * 0.27, size * 0.52, size * 0.44, size * 0.68, size * 0.1, WHITE)
        c.line(size * 0.44, size * 0.68, size * 0.74, size * 0.34, size * 0.1, WHITE)
    else:
        c.circle(r, r, r - 1, (0, 0, 0, 120))
        c.ring(r, r, r - 1.5, max(1.2, size * 0.07), WHITE)
    return c


def batch_glyph(w, h):
    # Three list lines for the batch-management button.
    c = Canvas(w, h)
    for i in range(3):
        y = 1 + i * (h - 2) / 2
        c.line(1, y, w - 1, y, 1.2, TEXT)
    return c





def main():
    plus_button(96).save("first/jiahao.png")
    import_panel(560, 240).save("first/mid2.png")
    card(194, 96, icon_autogen).save("first/autogensub.png")
    card(194, 96, icon_bilingual).save("first/shuangyusub.png")
    card(194, 96, icon_editor).save("first/gaoxiaosubeditor.png")
    card(194, 96, icon_formats).save("first/fengfusubformat.png")
    chevron(10, 24, True).save("first/leftjiantou.png")
    chevron(10, 24, False).save("first/rightjiantou.png")
    more_dots(40).save("first/check2.png")
    empty_strip(560, 108).save("first/bottom1.png")
    bin_icon(16, 20, TEXT).save("first/del.png")
    check_box(20, False).save("first/uncheck.png")
    check_box(20, True).save("first/radioselect.png")
    for percent in (100, 125, 150, 175):
        side = 20 * percent // 100
        check_box(side, False).save("first/uncheck%d.png" % percent)
        check_box(side, True).save("first/radioselect%d.png" % percent)
    batch_glyph(20, 18).save("first/buttonpiliang.png")
    flat_button(80, 25, BUTTON, BUTTON_EDGE).save("first/piliangguanli.png")
    product_icon(52).save("first/tubiao.png")
    flat_button(65, 20, BUTTON, BUTTON_EDGE).save("first/caidanbottom.png")
    down_arrow(8, 4, GREY).save("first/jiantou.png")
    flat_button(36, 20, BUTTON, BUTTON_EDGE).save("first/versionbottom.png")
    person(56).save("first/login.png")


if __name__ == "__main__":
    main()
