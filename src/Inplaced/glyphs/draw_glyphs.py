#!/usr/bin/env python3
"""Draws the spin-button glyphs as XPM files beside this script.

Three size classes (5 x 8, 7 x 11 and 9 x 14 pixels), each with three pictures on white: both
triangles dark grey (neutral), the upper one black and the lower light grey (up), and the reverse
(down). Run it again after changing a picture and commit the XPM files.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The XPM writer is the button glyphs' one; importing it leaves no bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, '..', '..', 'LbButtons', 'glyphs'))
from xpm import write_xpm  # noqa: E402

COLOURS = {'.': '#FFFFFF', 'D': '#808080', 'S': '#C0C0C0', 'K': '#000000'}


def triangles(width, height, upper, lower):
    rows_per_triangle = (width + 1) // 2
    gap = height - 2 * rows_per_triangle
    rows = []
    for i in range(rows_per_triangle):
        filled = 2 * i + 1
        side = (width - filled) // 2
        rows.append('.' * side + upper * filled + '.' * side)
    rows += ['.' * width] * gap
    rows += [r.replace(upper, lower) for r in reversed(rows[:rows_per_triangle])]
    return rows


def main():
    for size, (width, height) in enumerate([(5, 8), (7, 11), (9, 14)], start=1):
        for name, upper, lower in [('UpDownTriangles', 'D', 'D'), ('UpOnlyTriangle', 'K', 'S'),
                                   ('DownOnlyTriangle', 'S', 'K')]:
            write_xpm(os.path.join(HERE, '%s%d.xpm' % (name, size)), '%s%d' % (name, size),
                      triangles(width, height, upper, lower), COLOURS)


if __name__ == '__main__':
    main()
