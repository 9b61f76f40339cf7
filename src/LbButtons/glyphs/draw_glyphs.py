#!/usr/bin/env python3
"""Draws the button-kind glyphs and the popup arrow as XPM files beside this script.

Each kind glyph holds two images side by side: normal and disabled (embossed grey). Only the sixteen
standard VGA colours are used; the background is olive, which the buttons draw transparently because
it is the bottom-left pixel. Run it again after changing a picture and commit the XPM files.
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # importing the XPM writer leaves no cache beside the glyphs
from xpm import write_xpm  # noqa: E402

PALETTE = {
    '.': '#808000',  # background, drawn transparently
    'K': '#000000', 'W': '#FFFFFF', 'D': '#808080', 'S': '#C0C0C0',
    'G': '#008000', 'g': '#00FF00', 'R': '#800000', 'r': '#FF0000',
    'B': '#000080', 'b': '#0000FF', 'Y': '#FFFF00', 'T': '#008080',
}


class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [['.'] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def segment(self, points, radius, colour):
        """A polyline of the given half-thickness, pixel centres within radius of a segment."""
        for (x1, y1), (x2, y2) in zip(points, points[1:]):
            for y in range(self.height):
                for x in range(self.width):
                    if _distance_to_segment(x, y, x1, y1, x2, y2) <= radius:
                        self.put(x, y, colour)

    def ring(self, cx, cy, inner, outer, colour, skip=None):
        for y in range(self.height):
            for x in range(self.width):
                d = math.hypot(x - cx, y - cy)
                if inner <= d <= outer and not (skip and skip(x - cx, y - cy)):
                    self.put(x, y, colour)

    def art(self, left, top, rows):
        for dy, row in enumerate(rows):
            for dx, colour in enumerate(row):
                if colour != '.':
                    self.put(left + dx, top + dy, colour)


def _distance_to_segment(px, py, x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    t = max(0.0, min(1.0, ((px - x1) * dx + (py - y1) * dy) / float(dx * dx + dy * dy)))
    return math.hypot(px - (x1 + t * dx), py - (y1 + t * dy))


def check_mark(c, dx=0, dy=0, colour='G'):
    c.segment([(3 + dx, 9 + dy), (7 + dx, 13 + dy), (14 + dx, 4 + dy)], 1.0, colour)


def draw_ok(c):
    check_mark(c)


def draw_cancel(c):
    c.segment([(4, 4), (13, 13)], 1.0, 'r')
    c.segment([(13, 4), (4, 13)], 1.0, 'r')


def draw_help(c):
    c.art(5, 2, [
        "..BBBB..",
        ".BBbbBB.",
        "BBb..bBB",
        "BB....BB",
        "......BB",
        ".....BB.",
        "....BB..",
        "...BB...",
        "...BB...",
        "...BB...",
        "........",
        "...BB...",
        "...BB...",
    ])


def draw_yes(c):
    c.ring(8.5, 8.5, 6.6, 7.6, 'G')
    c.segment([(5, 9), (8, 12), (12, 5)], 0.8, 'G')


def draw_no(c):
    c.ring(8.5, 8.5, 5.6, 7.4, 'r')
    c.segment([(4, 13), (13, 4)], 1.0, 'r')


def draw_close(c):
    for y in range(2, 16):
        c.put(4, y, 'K')
        c.put(13, y, 'K')
    for x in range(4, 14):
        c.put(x, 2, 'K')
        c.put(x, 15, 'K')
    for y in range(3, 15):
        for x in range(5, 11):
            c.put(x, y, 'R')
        c.put(11, y, 'K')
    c.put(9, 9, 'Y')
    c.put(9, 8, 'Y')


def draw_abort(c):
    c.ring(8.5, 8.5, 0.0, 7.4, 'r')
    for y in range(8, 10):
        for x in range(4, 14):
            c.put(x, y, 'W')


def draw_retry(c):
    c.ring(8.5, 9.5, 4.0, 5.8, 'b', skip=lambda dx, dy: dx > 0.5 and dy < -0.5)
    c.art(9, 1, [
        "bb....",
        "bbbb..",
        "bbbbbb",
        "bbbb..",
        "bb....",
    ])


def draw_ignore(c):
    for y in range(11, 16):
        for x in range(7, 11):
            c.put(x, y, 'K')
    c.ring(8.5, 12.0, 6.0, 7.4, 'T', skip=lambda dx, dy: dy > -1.0)
    c.art(12, 9, [
        "TTTTT",
        ".TTT.",
        "..T..",
    ])


def draw_all(c):
    check_mark(c, -1, -2, 'G')
    check_mark(c, 1, 3, 'G')


def emboss(normal):
    """The disabled image: the picture's shape in grey with a white shadow below and to the right."""
    disabled = Canvas(normal.width, normal.height)
    shape = [(x, y) for y in range(normal.height) for x in range(normal.width) if normal.pixels[y][x] != '.']
    for x, y in shape:
        disabled.put(x + 1, y + 1, 'W')
    for x, y in shape:
        disabled.put(x, y, 'D')
    return disabled


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    kinds = [('LBOK', draw_ok), ('LBCANCEL', draw_cancel), ('LBHELP', draw_help), ('LBYES', draw_yes),
             ('LBNO', draw_no), ('LBCLOSE', draw_close), ('LBABORT', draw_abort), ('LBRETRY', draw_retry),
             ('LBIGNORE', draw_ignore), ('LBALL', draw_all)]
    for name, draw in kinds:
        normal = Canvas(18, 19 if name == 'LBALL' else 18)
        draw(normal)
        disabled = emboss(normal)
        rows = [''.join(a) + ''.join(b) for a, b in zip(normal.pixels, disabled.pixels)]
        write_xpm(os.path.join(here, name + '.xpm'), name, rows, PALETTE)
    write_xpm(os.path.join(here, 'LBARROW.xpm'), 'LBARROW', ["KKKKK", ".KKK.", "..K.."], PALETTE)


if __name__ == '__main__':
    main()
