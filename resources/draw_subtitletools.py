#!/usr/bin/env python3
"""Draws the background of the two-language import and merge dialogs (run from resources/)."""
from draw_images import EDGE, PANEL, Canvas


def dialog_background(w, h):
    # Dark rounded panel with a one-pixel lighter edge; stretched over the window.
    c = Canvas(w, h)
    c.rounded_rect(0, 0, w, h, 10, EDGE)
    c.rounded_rect(1, 1, w - 2, h - 2, 9, PANEL)
    return c


def main():
    dialog_background(850, 550).save("subtitletools/cc.png")


if __name__ == "__main__":
    main()
