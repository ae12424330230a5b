#!/usr/bin/env bash
# Builds everything (native logic, the shipped 32-bit program, the x86-64 program for Wine) and runs every test
# through CTest. Installs what is missing first. Exit status: 0 only when every suite passed.
set -uo pipefail
cd "$(dirname "$0")"
tools/ensure_packages.sh || exit 1

jobs=$(nproc)
failed=()
for preset in native fuzz win32 win64; do
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$jobs"; }; then
    echo "build failed: $preset" >&2
    failed+=("build:$preset")
  fi
done

for preset in native fuzz win32 win64; do
  [[ " ${failed[*]} " == *" build:$preset "* ]] && continue
  ctest --preset "$preset" -j2 || failed+=("tests:$preset")
done

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "All suites passed."
