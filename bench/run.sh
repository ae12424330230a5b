#!/usr/bin/env bash
# Benchmarks of the silent installation and of the wizard's start: builds what they need (the shipped 32-bit
# program of the win32 preset, a 200 MB payload build and the NSIS peers), runs every measurement several times in
# alternating order, and writes bench/results/report.md and bench/results/report.png.
# Usage: bench/run.sh [--reps N] [--no-build] [--wizard-reps N] [--only wizard]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/ensure_packages.sh nsis
tools/wow64/ensure_root.sh

# Everything runs in the mount namespace of tools/wow64/run, where the Wine 10 root sees the boxes. The Wine boxes
# and the cp comparison live on a tmpfs of their own, mounted in that namespace, so that writeback of the prefix
# copies (about 700 MB each) does not run into the timings; it ends with the namespace. The root sees what is
# mounted under /tmp; a folder elsewhere is bound into it as it is, as a plain folder.
export BENCH_FS=${BENCH_FS:-/tmp/velora-bench}
mkdir -p "$BENCH_FS"
case $BENCH_FS/ in
  /tmp/*) ;;
  *) export VELORA_TEST_TMP=$BENCH_FS BENCH_NO_TMPFS=1 ;;
esac
status=0
tools/wow64/run bash -c '
  if [[ -z ${BENCH_NO_TMPFS:-} ]] && ! mountpoint -q "$BENCH_FS" &&
     ! mount -t tmpfs -o size=8g,mode=0755 velora-bench "$BENCH_FS" 2>/dev/null; then
    echo "bench: could not mount a tmpfs on $BENCH_FS; using it as a plain folder" >&2
  fi
  exec /usr/bin/python3 bench/bench.py "$@"' bench "$@" || status=$?
rmdir "$BENCH_FS" 2>/dev/null || true  # the mount point, empty again once the namespace has ended
exit "$status"
