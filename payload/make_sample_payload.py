#!/usr/bin/env python3
"""Generates the sample payload folder: the 106 destinations of the payload list with plausible, deterministic
contents (about 20 MB at scale 1), the stand-in programs at the entries that name programs and the project's own
uninstaller at its entry.

The same list and scale always give the same bytes, so builds stay reproducible."""
import argparse
import os
import random
import struct
import shutil

# Entries that are programs the setup program starts; they get the stand-ins.
PROGRAMS = {"StatAgent.exe", "LspUnhook.exe", "ZEDurir.exe", "ZEDurir64.exe"}
CLIENT = "velora.exe"
UNINSTALLER = "unist000.exe"

# Size range in KiB by extension, before scaling.
SIZES_KIB = {
    ".dll": (180, 1400), ".sys": (40, 160), ".pak": (600, 2400), ".db": (60, 500), ".dat": (20, 900),
    ".png": (4, 60), ".ico": (8, 40), ".xml": (2, 48), ".ini": (1, 6), ".txt": (1, 24), ".cfg": (1, 4),
    ".inf": (2, 6), ".cat": (8, 12), ".pem": (120, 220), ".exe": (300, 900),
}
TEXT_EXTENSIONS = {".xml", ".ini", ".txt", ".cfg", ".inf", ".pem"}
TARGET_TOTAL = 20 * 1000 * 1000


def planned_size(entry, rng):
    ext = os.path.splitext(entry)[1].lower()
    low, high = SIZES_KIB.get(ext, (4, 64))
    return rng.randint(low * 1024, high * 1024)


def text_bytes(entry, size, rng):
    words = ("velora", "node", "route", "game", "latency", "proxy", "server", "region", "port", "enable",
             "timeout", "retry", "cn", "asia", "eu", "na", "udp", "tcp", "dns", "cache")
    lines = [f"; {entry} - Velora client configuration".encode()]
    total = len(lines[0]) + 2
    while total < size:
        line = f"{rng.choice(words)}_{rng.randint(0, 9999)}={rng.choice(words)},{rng.randint(1, 65535)}".encode()
        lines.append(line)
        total += len(line) + 2
    return b"\r\n".join(lines)[:size]


def binary_bytes(size, rng):
    # Half random, half repetitive, like real binaries: neither trivially compressible nor pure noise.
    head = rng.randbytes(size // 2)
    pattern = rng.randbytes(64)
    tail = (pattern * (size // 128 + 1))[: size - len(head)]
    return head + tail


def unsigned_size(path):
    """The size of a PE image without its Authenticode signature (the certificate table, always at the end): a signed
    build's data files are the unsigned build's, byte for byte."""
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    offset, size = struct.unpack_from("<II", data, pe + 24 + (96 if magic == 0x10B else 112) + 4 * 8)
    return offset if size and offset + size == len(data) else len(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--standin", required=True)
    ap.add_argument("--client", required=True)
    ap.add_argument("--uninstaller", required=True)
    ap.add_argument("--scale", type=float, default=1.0)
    args = ap.parse_args()

    entries = [line.strip() for line in open(args.list, encoding="utf-8") if line.strip()]
    data_entries = [e for e in entries if os.path.basename(e) not in PROGRAMS | {CLIENT, UNINSTALLER}]
    sizes = {e: planned_size(e, random.Random("size:" + e)) for e in data_entries}
    # Scale the data files so that the whole folder is about TARGET_TOTAL x scale bytes.
    program_bytes = (os.path.getsize(args.standin) * len(PROGRAMS) + os.path.getsize(args.client)
                     + unsigned_size(args.uninstaller))
    factor = max(TARGET_TOTAL * args.scale - program_bytes, 0) / sum(sizes.values())

    if os.path.isdir(args.out):
        shutil.rmtree(args.out)
    for entry in entries:
        path = os.path.join(args.out, *entry.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        name = os.path.basename(entry)
        if name in PROGRAMS:
            shutil.copyfile(args.standin, path)
            continue
        if name == CLIENT:
            shutil.copyfile(args.client, path)
            continue
        if name == UNINSTALLER:
            shutil.copyfile(args.uninstaller, path)
            continue
        rng = random.Random("content:" + entry)
        size = max(int(sizes[entry] * factor), 1)
        ext = os.path.splitext(entry)[1].lower()
        data = text_bytes(entry, size, rng) if ext in TEXT_EXTENSIONS else binary_bytes(size, rng)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
