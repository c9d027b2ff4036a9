#!/usr/bin/python3
"""Writes the package's icon, which Add/Remove Programs shows beside the
product: a letter (a white envelope with a blue flap) on a blue square, in
16x16 and 32x32, 32 bits per pixel with alpha, as an ICO file of BMP images.

    make_icon.py OUT.ico"""
import struct
import sys

BLUE, DARK, WHITE, CLEAR = (0x2B, 0x6C, 0xC4, 0xFF), (0x1A, 0x45, 0x80, 0xFF), (0xFF, 0xFF, 0xFF, 0xFF), (0, 0, 0, 0)


def pixel(x, y, n):
    """The colour (R, G, B, A) at column x, row y (from the top) of an n x n icon."""
    edge = n // 16  # the square's margin, and the envelope's own
    if x < edge or y < edge or x >= n - edge or y >= n - edge:
        return CLEAR
    left, right, top, bottom = 3 * edge, n - 1 - 3 * edge, 4 * edge + n // 16, n - 1 - 4 * edge - n // 16
    if left <= x <= right and top <= y <= bottom:
        # The flap: the two lines from the top corners to the middle.
        middle = (left + right) / 2
        depth = (y - top) * (right - left) / (2 * (bottom - top) * 0.6)
        on_flap = abs(abs(x - middle) - ((right - left) / 2 - depth)) < max(1.0, n / 24)
        return DARK if on_flap and y < top + (bottom - top) * 0.62 else WHITE
    return BLUE


def image(n):
    """One icon image: BITMAPINFOHEADER, the pixels bottom-up as BGRA, the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(n - 1, -1, -1):
        rows.append(b"".join(bytes((b, g, r, a)) for r, g, b, a in (pixel(x, y, n) for x in range(n))))
    mask_row = ((n + 31) // 32) * 4  # the AND mask, all clear: the alpha decides
    return header + b"".join(rows) + bytes(mask_row * n)


def main():
    sizes = (16, 32)
    images = [image(n) for n in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main()
