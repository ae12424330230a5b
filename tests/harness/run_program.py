#!/usr/bin/env python3
"""Runs a console test program in a fresh box of the template prefix and passes on its output and exit code.

Usage: run_program.py TEMPLATE PROGRAM.exe"""
import os
import sys

import velora_wine


def main(template, program):
    velora_wine.ensure_template(template)
    with velora_wine.WineBox(os.path.splitext(os.path.basename(program))[0], template=template) as box:
        result = box.run(program, [], timeout=240)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr[-4000:] if result.returncode else "")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
