#!/usr/bin/env bash
# Builds everything (native logic and its fuzz targets, the shipped 32-bit program with its test programs) and
# runs every test through CTest. Installs what is missing first, including the Wine 10 root that runs the 32-bit
# program (tools/wow64). Exit status: 0 only when every suite passed.
#
# The machine's cores decide how much runs at once (nproc): two lanes side by side, the 32-bit program with its Wine
# suites, and the native build with its unit tests and then the fuzz build with its targets; each lane's builds and
# CTest runs take as many jobs as there are cores. Wine suites can run side by side: each boots its own prefixes
# with their own wineserver, and draws on an Xvfb of its own (tests/harness/velora_gui.py). The native lane's output
# is kept in build/test-logs/native.log and printed when it ends; the Wine lane's goes straight to the terminal.
set -uo pipefail
cd "$(dirname "$0")"
tools/ensure_packages.sh || exit 1
tools/wow64/ensure_root.sh || exit 1

jobs=$(nproc)
logs=build/test-logs
mkdir -p "$logs"

# Configures, builds and tests one preset; prints "build:PRESET" or "tests:PRESET" on fd 3 for what failed.
run_preset() {
  local preset=$1
  if ! { cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" -j"$jobs"; }; then
    echo "build failed: $preset" >&2
    echo "build:$preset" >&3
    return
  fi
  if [[ $preset == win32 ]]; then
    python3 tools/suite_programs.py build/win32
  fi
  ctest --preset "$preset" -j"$jobs" || echo "tests:$preset" >&3
}

native_lane() {
  run_preset native
  run_preset fuzz
}

native_lane >"$logs/native.log" 2>&1 3>"$logs/native.failed" &
native_pid=$!
run_preset win32 3>"$logs/win32.failed"
wait "$native_pid"
echo "---- native and fuzz (build/test-logs/native.log)"
cat "$logs/native.log"

failed=$(cat "$logs/native.failed" "$logs/win32.failed")
if [[ -n $failed ]]; then
  echo "FAILED:" $failed >&2
  exit 1
fi
echo "All suites passed."
