#!/usr/bin/env python3
"""Prints, for each Wine suite of a configured build tree, the Windows program it runs and its machine type.

usage: tools/suite_programs.py BUILD_DIR

Read from CTest's own description of the tests (ctest --show-only=json-v1), so the table says what the suites
are set to run, not what a document claims.
"""

import json
import os
import struct
import subprocess
import sys

MACHINES = {0x14c: "i386", 0x8664: "x86-64"}


def machine(path):
    try:
        with open(path, "rb") as f:
            head = f.read(4096)
        offset = struct.unpack_from("<I", head, 0x3C)[0]
        if head[offset:offset + 4] != b"PE\0\0":
            return "not a PE file"
        return MACHINES.get(struct.unpack_from("<H", head, offset + 4)[0], "unknown machine")
    except (OSError, struct.error):
        return "missing"


def program_of(test):
    env = {}
    for prop in test.get("properties", []):
        if prop["name"] == "ENVIRONMENT":
            env = dict(item.split("=", 1) for item in prop["value"])
    command = test.get("command", [])
    for flag in ("--test-exe",):
        if flag in command[:-1]:
            return command[command.index(flag) + 1]
    exes = [a for a in command if a.endswith(".exe")]
    if exes:
        return exes[0]
    if test["name"] == "gui_harness":
        return env.get("VELORA_GUI_FIXTURE")
    return env.get("VELORA_SETUP_EXE")


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = subprocess.run(["ctest", "--test-dir", argv[1], "--show-only=json-v1"], check=True,
                         stdout=subprocess.PIPE).stdout
    rows = []
    for test in json.loads(out)["tests"]:
        command = test.get("command", [])
        if not any(part.endswith("tools/wow64/run") for part in command):
            continue
        program = program_of(test)
        if program:
            rows.append((test["name"], os.path.relpath(program), machine(program)))
    width = max((len(name) for name, _, _ in rows), default=0)
    print("Windows programs the Wine suites run (Wine 10, WoW64 mode):")
    for name, program, kind in rows:
        print("  %-*s  %s (%s)" % (width, name, program, kind))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
