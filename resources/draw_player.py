#!/usr/bin/env python3
"""Draws the player's export canvas: a fully transparent 1920 x 1080 picture
on which the PNG export paints each cue."""
from draw_images import Canvas


class Transparent(Canvas):
    """A canvas whose every pixel is transparent, without holding them."""

    class _Pixels:
        def __getitem__(self, _index):
            return (0.0, 0.0, 0.0, 0.0)

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = self._Pixels()


def main():
    Transparent(1920, 1080).save("player/export/1920.png")


if __name__ == "__main__":
    main()
