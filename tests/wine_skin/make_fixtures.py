#!/usr/bin/env python3
"""Writes the two tiny PNG fixtures of the skin test: one with an alpha channel, one without, with known pixels."""
import struct
import sys
import zlib


def png(width, height, colour_type, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(row) for row in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# RGBA, 2 x 2: straight alpha as stored.
RGBA_ROWS = [[1, 128, 255, 128, 10, 20, 30, 0], [200, 100, 50, 255, 255, 255, 255, 255]]
# RGB, 2 x 1.
RGB_ROWS = [[12, 34, 56, 250, 251, 252]]

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(f"{out}/rgba_2x2.png", "wb") as f:
        f.write(png(2, 2, 6, RGBA_ROWS))
    with open(f"{out}/rgb_2x1.png", "wb") as f:
        f.write(png(2, 1, 2, RGB_ROWS))
