#!/usr/bin/env bash
# Builds everything (native logic and its fuzz targets, the shipped 32-bit program with its test programs) and
# runs every test through CTest. Installs what is missing first, including the Wine 10 root that runs the 32-bit
# program (tools/wow64). Exit status: 0 only when every suite passed.
set -uo pipefail
cd "$(dirname "$0")"
tools/ensure_packages.sh || exit 1
tools/wow64/ensure_root.sh || exit 1

jobs=$(nproc)
presets=(native fuzz win32)
failed=()
for preset in "${presets[@]}"; do
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$jobs"; }; then
    echo "build failed: $preset" >&2
    failed+=("build:$preset")
  fi
done

for preset in "${presets[@]}"; do
  [[ " ${failed[*]} " == *" build:$preset "* ]] && continue
  if [[ $preset == win32 ]]; then
    python3 tools/suite_programs.py build/win32
  fi
  ctest --preset "$preset" || failed+=("tests:$preset")
done

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All suites passed."
