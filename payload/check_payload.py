#!/usr/bin/env python3
"""Checks that a payload folder has every file of the payload list (and the report program), naming each that
is missing, so that a missing resource can never reach a user as an empty file."""
import argparse
import os
import sys


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--list", required=True)
    ap.add_argument("--dir", required=True)
    ap.add_argument("--report-tool")
    args = ap.parse_args()

    entries = [line.strip() for line in open(args.list, encoding="utf-8") if line.strip()]
    missing = [e for e in entries if not os.path.isfile(os.path.join(args.dir, *e.split("/")))]
    if args.report_tool and not os.path.isfile(args.report_tool):
        missing.append(args.report_tool + " (the report program, EXE 3001)")
    for entry in missing:
        print(f"error: payload file missing: {os.path.join(args.dir, entry)}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
