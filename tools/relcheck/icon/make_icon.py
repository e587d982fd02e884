#!/usr/bin/env python3
"""Draws relcheck's program icon (MAINICON: 32 x 32 pixels, 16 colours) as mervo.ico.

Run by hand after changing the drawing; the build takes the committed mervo.ico.
A green check mark on a black disc inside a white ring.
"""
import math
import struct
import sys

SIZE = 32
# The 16-colour palette as (blue, green, red, 0).
PALETTE = [(0, 0, 0, 0), (0, 128, 0, 0), (255, 255, 255, 0), (128, 128, 128, 0)] + [(0, 0, 0, 0)] * 12
BLACK, GREEN, WHITE, GREY = 0, 1, 2, 3


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    r = math.hypot(x - cx, y - cy)
    if r > 15.5:
        return None  # transparent
    if r > 13.5:
        return WHITE
    # The check mark: two strokes from (8, 16) to (13, 22) and on to (24, 9), y down.
    def near(ax, ay, bx, by, width):
        vx, vy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
        return math.hypot(x - (ax + t * vx), y - (ay + t * vy)) <= width

    if near(8, 16, 13, 22, 2.2) or near(13, 22, 24, 9, 2.2):
        return GREEN
    return BLACK


def build():
    xor = bytearray()
    mask = bytearray()
    # Rows bottom-up, 4 bits a pixel (16 bytes a row); the AND mask 1 bit a pixel, rows padded
    # to 32 bits.
    for y in range(SIZE - 1, -1, -1):
        row = bytearray()
        bits = 0
        mrow = bytearray()
        for x in range(SIZE):
            p = pixel(x, y)
            index = BLACK if p is None else p
            if x % 2 == 0:
                row.append(index << 4)
            else:
                row[-1] |= index
            bits = (bits << 1) | (1 if p is None else 0)
            if x % 8 == 7:
                mrow.append(bits)
                bits = 0
        xor += row
        mask += mrow
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, 4, 0, len(xor) + len(mask), 0, 0,
                         16, 0)
    palette = b''.join(struct.pack('<BBBB', *c) for c in PALETTE)
    image = header + palette + bytes(xor) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4,
                                                           len(image), 6 + 16)
    return directory + image


if __name__ == '__main__':
    out = sys.argv[1] if len(sys.argv) > 1 else 'mervo.ico'
    with open(out, 'wb') as f:
        f.write(build())
