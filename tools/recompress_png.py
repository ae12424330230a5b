#!/usr/bin/env python3
"""Recompresses PNG files losslessly, keeping their colour type and bit depth.

The skin's images are decoded by GDI+, and the program draws an image with alpha blending or as a plain copy
depending on whether its format has an alpha channel: a smaller file must therefore keep the colour type, not only
the pixels. General optimisers change the colour type freely, so this one only re-chooses the row filters (one
filter for every row; per row the one of the smallest sum; per row the one after which the rows so far deflate
smallest) and deflates the rows again with zopfli (the Debian package `zopfli`), keeping the result only where it is
smaller and decodes to the same rows.

Usage: tools/recompress_png.py [--iterations N] FILE.png...
       tools/recompress_png.py --table OUT.inc FILE.png...   (writes the decoded pixels' digests, changes nothing)

The table is what the skin's Wine test compares GDI+'s decoding of the program's images with: the digest of each
image's pixels as the program holds them (blue, green, red and, with an alpha channel, alpha; rows top to bottom).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

from make_skin import paeth

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunks(data):
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG")
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        yield kind, data[pos + 8:pos + 8 + length]
        pos += 12 + length


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def filter_row(kind, row, prev, bpp):
    out = bytearray(len(row))
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        pred = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out[i] = (x - pred) & 0xFF
    return bytes(out)


def unfilter(raw, height, stride, bpp):
    rows, prev, pos = [], bytes(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 0xFF
        rows.append(bytes(line))
        prev = rows[-1]
    return rows


def filtered(rows, strategy, stride, bpp):
    out, prev = bytearray(), bytes(stride)
    for row in rows:
        if strategy == "minsum":
            options = [(sum(v if v < 128 else 256 - v for v in filter_row(k, row, prev, bpp)), k) for k in range(5)]
            kind = min(options)[1]
        elif strategy == "greedy":
            # The filter after which the rows so far (the last 32 KiB, deflate's window) deflate smallest: a row
            # that repeats an earlier one is then kept as the same bytes, where the smallest sum would take another.
            options = []
            for k in range(5):
                candidate = bytes(out[-32768:]) + bytes([k]) + filter_row(k, row, prev, bpp)
                options.append((len(zlib.compress(candidate, 9)), k))
            kind = min(options)[1]
        else:
            kind = strategy
        out.append(kind)
        out += filter_row(kind, row, prev, bpp)
        prev = row
    return bytes(out)


def zopfli(raw, iterations):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "rows")
        with open(path, "wb") as f:
            f.write(raw)
        subprocess.run(["zopfli", "--zlib", "--i%d" % iterations, path], check=True)
        with open(path + ".zlib", "rb") as f:
            return f.read()


def decoded_rows(path):
    """(width, height, colour type, rows) of an 8-bit, non-interlaced PNG, each row as stored (RGB or RGBA)."""
    parts = list(chunks(open(path, "rb").read()))
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", dict(parts)[b"IHDR"])
    if interlace or depth != 8 or colour not in (2, 6):
        raise ValueError(path + ": only 8-bit, non-interlaced RGB and RGBA images are read")
    bpp = CHANNELS[colour]
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    return width, height, colour, unfilter(raw, height, width * bpp, bpp)


def pixel_digest(path):
    """(width, height, bits per pixel, FNV-1a 64 of the pixels in blue-green-red(-alpha) order)."""
    width, height, colour, rows = decoded_rows(path)
    digest = 0xCBF29CE484222325
    for row in rows:
        swapped = bytearray(row)
        step = CHANNELS[colour]
        swapped[0::step], swapped[2::step] = row[2::step], row[0::step]
        for byte in swapped:
            digest = ((digest ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return width, height, 8 * CHANNELS[colour], digest


def resource_names():
    """Resource id -> name, from resources/resource.h (the table names its images as the code does)."""
    header = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "resource.h")
    names = {}
    for line in open(header, encoding="utf-8"):
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "#define" and parts[1].startswith("IDB_") and parts[2].isdigit():
            names[parts[2]] = parts[1]
    return names


def write_table(out, files):
    names = resource_names()
    lines = ["// Generated by tools/recompress_png.py --table from the skin images: id, width, height, bits per pixel",
             "// and the FNV-1a 64 digest of the decoded pixels (blue, green, red(, alpha); rows top to bottom).",
             "// clang-format off"]
    for path in sorted(files):
        width, height, bpp, digest = pixel_digest(path)
        ident = names[os.path.splitext(os.path.basename(path))[0]]
        lines.append("{%s, %d, %d, %d, 0x%016XULL}," % (ident, width, height, bpp, digest))
    lines.append("// clang-format on")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def recompress(path, iterations):
    data = open(path, "rb").read()
    parts = list(chunks(data))
    header = dict(parts)[b"IHDR"]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", header)
    if interlace or depth < 8:
        return len(data), len(data)
    bpp = CHANNELS[colour] * depth // 8
    stride = width * bpp
    raw = zlib.decompress(b"".join(body for kind, body in parts if kind == b"IDAT"))
    rows = unfilter(raw, height, stride, bpp)
    best = None
    for strategy in (0, 1, 2, 3, 4, "minsum", "greedy"):
        candidate = zopfli(filtered(rows, strategy, stride, bpp), iterations)
        if best is None or len(candidate) < len(best):
            best = candidate
    if unfilter(zlib.decompress(best), height, stride, bpp) != rows:
        raise RuntimeError(path + ": recompressed rows differ")
    out = [SIGNATURE]
    idat_done = False
    for kind, body in parts:
        if kind == b"IDAT":
            if not idat_done:
                out.append(chunk(b"IDAT", best))
                idat_done = True
        else:
            out.append(chunk(kind, body))
    new = b"".join(out)
    if len(new) < len(data):
        with open(path, "wb") as f:
            f.write(new)
        return len(data), len(new)
    return len(data), len(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--iterations", type=int, default=50)
    ap.add_argument("--table", help="write the pixel digests of FILEs to this file instead")
    ap.add_argument("files", nargs="+")
    opts = ap.parse_args()
    if opts.table:
        write_table(opts.table, opts.files)
        return 0
    before = after = 0
    for path in opts.files:
        old, new = recompress(path, opts.iterations)
        before, after = before + old, after + new
        print("%s: %d -> %d" % (path, old, new))
    print("total: %d -> %d" % (before, after))
    return 0


if __name__ == "__main__":
    sys.exit(main())
