#!/usr/bin/env bash
# Builds the shipped 32-bit setup program and runs it in a sandbox Wine prefix (Wine 10 of the project's Debian 13
# root, tools/wow64), then prints a readable summary of what it installed (files, registry values, shortcuts, the
# log, the reports sent). Safe to run again.
# No arguments: the wizard (on your display, or driven by clicks under a private Xvfb with screenshots in
# out/screens/). "./run.sh /verysilent [x DIR]": the silent mode.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure_packages.sh
tools/wow64/ensure_root.sh
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j"$(nproc)" >/dev/null
exec tools/wow64/run /usr/bin/python3 tools/demo.py --setup out/win32/velora_setup.exe \
  --probe build/win32/tests/tools/velora_probe.exe --inspect build/win32/tests/tools/velora_inspect.exe \
  --template build/win32/wine-template "$@"
