#!/usr/bin/env python3
"""Moves the resource section of a PE image to a whole page of the file, in place.

The payload travels in the resource section. Wine maps a section of an image from the file when the section starts
at a page boundary of the file, and otherwise reads it into fresh private memory before the program's first
instruction: for a payload of 200 MB that is most of a second and as much private memory. Linking the whole image
with 4 KiB file alignment would do the same, at the price of padding every section to whole pages; this moves only
the resource section (and the sections after it), with at most one page of padding.

Usage: tools/page_align_resources.py IMAGE
"""
import struct
import sys

PAGE = 0x1000


def align(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("%s: not a PE image" % path)
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    symbols = struct.unpack_from("<I", data, pe + 12)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    directories = optional + (96 if magic == 0x10B else 112)
    security_offset = struct.unpack_from("<I", data, directories + 4 * 8)[0]
    if symbols or security_offset:
        raise SystemExit("%s: a symbol table or a signature refers to file offsets; not moved" % path)
    table = optional + optional_size
    headers = [table + 40 * i for i in range(sections)]
    resource = next((h for h in headers if data[h:h + 8].rstrip(b"\0") == b".rsrc"), None)
    if resource is None:
        raise SystemExit("%s: no resource section" % path)
    start = struct.unpack_from("<I", data, resource + 20)[0]
    pad = -start % PAGE
    if pad == 0:
        return 0
    for h in headers:
        raw = struct.unpack_from("<I", data, h + 20)[0]
        if raw >= start:
            struct.pack_into("<I", data, h + 20, raw + pad)
    data[start:start] = bytes(pad)
    with open(path, "wb") as f:
        f.write(data)
    return pad


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    print("%s: resource section moved by %d bytes" % (sys.argv[1], align(sys.argv[1])))
