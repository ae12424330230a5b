#!/usr/bin/env bash
# Runs velora_checks_wine_test under Wine in a fresh copy of the template prefix, with its own Xvfb display and,
# where tmpfs can be mounted, three small drives for the free-space threshold.
#
# usage: tests/wine_checks/run.sh [BUILD_DIR]        (default: build/win32 of this tree)
#   VELORA_WINE_TEMPLATE  the template prefix to copy (default: BUILD_DIR/wine-template; built when missing)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/win32}" && pwd)
PYTHONPATH="$root/tests/harness" exec "$root/tools/wow64/run" python3 "$here/run_checks.py" \
  --test-exe "$build/tests/wine_checks/checks_wine_test.exe" \
  --standin "$build/payload/standins/standin.exe" \
  --client "$build/payload/standins/velora.exe" \
  --template "${VELORA_WINE_TEMPLATE:-$build/wine-template}"
