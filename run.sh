#!/usr/bin/env bash
# Builds the setup program and runs it in a sandbox Wine prefix, then prints a readable summary
# of what it installed (files, registry values, shortcuts, the log, the reports sent). Safe to run again.
# No arguments: the wizard (on your display, or driven by clicks under a private Xvfb with screenshots in
# out/screens/). "./run.sh /verysilent [x DIR]": the silent mode.
set -euo pipefail
cd "$(dirname "$0")"
tools/ensure_packages.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 -j"$(nproc)" >/dev/null
exec /usr/bin/python3 tools/demo.py --setup out/win64/velora_setup_x64.exe \
  --probe build/win64/tests/tools/velora_probe.exe --inspect build/win64/tests/tools/velora_inspect.exe \
  --template build/win64/wine-template "$@"
