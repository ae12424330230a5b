#!/usr/bin/env bash
# Benchmarks of the silent installation and of the wizard's start: builds what they need (win64, win32, a 200 MB
# payload build and the NSIS peers), runs every measurement several times in alternating order, and writes
# bench/results/report.md and bench/results/report.png.
# Usage: bench/run.sh [--reps N] [--no-build] [--wizard-reps N] [--only wizard]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ensure_packages.sh nsis

# The Wine boxes and the cp comparison live on a tmpfs of their own, so that writeback of the prefix copies
# (about 700 MB each) does not run into the timings. Without permission to mount, a plain folder is used.
fs=${BENCH_FS:-/tmp/velora-bench}
mkdir -p "$fs"
mounted=0
if ! mountpoint -q "$fs"; then
  if mount -t tmpfs -o size=8g,mode=0755 velora-bench "$fs" 2>/dev/null; then
    mounted=1
  else
    echo "bench: could not mount a tmpfs on $fs; using it as a plain folder" >&2
  fi
fi
cleanup() {
  if ((mounted)); then
    if umount "$fs"; then rmdir "$fs" 2>/dev/null || true; else echo "bench: could not unmount $fs" >&2; fi
  fi
}
trap cleanup EXIT

BENCH_FS=$fs /usr/bin/python3 bench/bench.py "$@"
