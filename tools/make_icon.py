#!/usr/bin/env python3
"""Draws the program icon (src/resources/velora.ico): a green rounded square with a white "V", at 16, 32 and 48 px.

The 16 and 32 px entries are plain 32-bit BMP images, the ones a window's caption and the task bar load; the 48 px
entry, which only the shell's larger views ask for, is a PNG image (Windows reads either kind since Vista), a tenth of
its BMP form. Level-9 deflate of fixed pixels, so the file is the same bytes on every machine."""
import struct
import sys
import zlib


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


def png_entry(n):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y, n)) for x in range(n)) for y in range(n))
    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main(out):
    sizes = (16, 32, 48)
    images = [bmp_entry(16), bmp_entry(32), png_entry(48)]
    data = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, img in zip(sizes, images):
        data += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/resources/velora.ico")
