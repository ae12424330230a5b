#!/usr/bin/env python3
"""Runs a console test program in a fresh box of the template prefix and passes on its output and exit code.

Usage: run_program.py [--display] TEMPLATE PROGRAM.exe

--display: the box draws on a private Xvfb, for a program that makes windows."""
import os
import sys

import velora_gui
import velora_wine


def main(argv):
    with_display = argv[:1] == ["--display"]
    template, program = argv[1:] if with_display else argv
    velora_wine.ensure_template(template)
    name = os.path.splitext(os.path.basename(program))[0]
    if not with_display:
        return run(velora_wine.WineBox(name, template=template), program)
    with velora_gui.Display() as display:
        return run(velora_wine.WineBox(name, template=template, env={"DISPLAY": display.name}), program)


def run(wine_box, program):
    with wine_box as box:
        result = box.run(program, [], timeout=240)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr[-4000:] if result.returncode else "")
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
