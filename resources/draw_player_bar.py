#!/usr/bin/env python3
"""Draws the transport bar's buttons (twice their shown size, for sharp
scaling) under images/player/bottom/; listed in playerbar.qrc."""
import math

from draw_images import Canvas, TEXT


def triangle(c, points, color):
    """Fills a convex triangle given clockwise or anticlockwise."""
    def sdf(px, py):
        d = -1e9
        n = len(points)
        area = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1]
                   for i in range(n))
        sign = 1 if area > 0 else -1
        for i in range(n):
            x0, y0 = points[i]
            x1, y1 = points[(i + 1) % n]
            ex, ey = x1 - x0, y1 - y0
            length = math.hypot(ex, ey)
            # Signed distance to the edge's line, positive outside.
            d = max(d, -sign * (ex * (py - y0) - ey * (px - x0)) / length)
        return d
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    c.shape(sdf, color, (min(xs), min(ys), max(xs), max(ys)))


def play():
    c = Canvas(26, 24)
    triangle(c, [(3, 1), (24, 12), (3, 23)], TEXT)
    return c


def pause():
    c = Canvas(26, 24)
    c.rounded_rect(4, 1, 6, 22, 1.5, TEXT)
    c.rounded_rect(16, 1, 6, 22, 1.5, TEXT)
    return c


def skip(forward):
    c = Canvas(36, 20)
    for x in (2, 18):
        pts = [(x, 2), (x + 16, 10), (x, 18)]
        if not forward:
            pts = [(36 - px, py) for px, py in pts]
        triangle(c, pts, TEXT)
    return c


def corners(inward):
    c = Canvas(24, 24)
    w = 2.4
    arm = 8
    for cx, cy, dx, dy in ((2, 2, 1, 1), (22, 2, -1, 1), (2, 22, 1, -1), (22, 22, -1, -1)):
        length = arm
        if inward:
            # The corner point moves inside; the arms point outwards.
            length = 6
            cx, cy, dx, dy = cx + dx * length, cy + dy * length, -dx, -dy
        c.line(cx, cy, cx + dx * length, cy, w, TEXT)
        c.line(cx, cy, cx, cy + dy * length, w, TEXT)
    return c


def main():
    play().save("player/bottom/play.png")
    pause().save("player/bottom/pause.png")
    skip(False).save("player/bottom/preplay.png")
    skip(True).save("player/bottom/nextplay.png")
    corners(False).save("player/bottom/showmax.png")
    corners(True).save("player/bottom/showmax1.png")


if __name__ == "__main__":
    main()
