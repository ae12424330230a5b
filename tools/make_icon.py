#!/usr/bin/env python3
"""Draws the program icon (resources/velora.ico): a green rounded square with a white "V", at 16, 32 and 48 px.

Plain 32-bit BMP entries, so the file is the same bytes on every machine."""
import struct
import sys


def pixel(x, y, n):
    """RGBA of pixel (x, y) in an n x n icon, y counted from the top."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    r = 0.18  # corner radius, relative
    cx = min(max(u, r), 1 - r)
    cy = min(max(v, r), 1 - r)
    inside = (u - cx) ** 2 + (v - cy) ** 2 <= r * r
    if not inside:
        return (0, 0, 0, 0)
    # A "V": two strokes from the top corners to the bottom centre.
    w = 0.11
    for x0 in (0.25, 0.75):
        x1, y0, y1 = 0.5, 0.25, 0.78
        t = (v - y0) / (y1 - y0)
        if 0 <= t <= 1 and abs(u - (x0 + (x1 - x0) * t)) < w / 1.2:
            return (255, 255, 255, 255)
    g = int(150 + 60 * (1 - v))
    return (24, g, 72, 255)


def bmp_entry(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(n - 1, -1, -1):
        row = b""
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
        rows.append(row)
    mask_row = ((n + 31) // 32) * 4
    mask = b"\0" * (mask_row * n)
    return header + b"".join(rows) + mask


def main(out):
    sizes = (16, 32, 48)
    images = [bmp_entry(n) for n in sizes]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "resources/velora.ico")
