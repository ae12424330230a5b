#!/usr/bin/env bash
# Runs fuzz targets for a longer time than the CTest smoke runs and reports, per target,
#   fuzz <target>: <executions> executions, <findings> findings
# followed by one line per finding (what broke, and the saved input).
#
# Usage: tests/fuzz/run_long.sh TARGET|all SECONDS
#   TARGET    a name from tests/fuzz/CMakeLists.txt (install_dir, forms, ...), or "all" for every target in turn
#   SECONDS   fuzzing time per target
# The targets must be built: cmake --preset fuzz && cmake --build --preset fuzz
# VELORA_FUZZ_BUILD_DIR overrides the build folder (default: build/fuzz of this repository).
#
# libFuzzer stops at the first failing input, so a target is restarted until its time is used up; the executions
# of all its runs are added up (each run's stat::number_of_executed_units). A finding is one distinct failure:
# the same broken invariant or the same sanitizer report found again counts once. An input that fails is taken
# out of the run's corpus copy so that a restart can go on past it. New inputs are kept in
# <build>/fuzz-long/<target>/corpus for the next long run; the seed folder is never written.
# Exit status: 0 without findings, 1 with findings, 2 on a usage or build problem.
set -u -o pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${VELORA_FUZZ_BUILD_DIR:-$repo/build/fuzz}

usage() {
  echo "usage: $0 TARGET|all SECONDS" >&2
  exit 2
}
[ $# -eq 2 ] || usage
case $2 in '' | *[!0-9]*) usage ;; esac
[ "$2" -gt 0 ] || usage
seconds=$2

list=$build/fuzz-targets.txt
if [ ! -f "$list" ]; then
  echo "$0: $list not found; build the fuzz targets first: cmake --preset fuzz && cmake --build --preset fuzz" >&2
  exit 2
fi

if [ "$1" = all ]; then
  targets=$(awk '{print $1}' "$list")
else
  grep -q "^$1 " "$list" || { echo "$0: unknown target '$1' (known: $(awk '{print $1}' "$list" | xargs))" >&2; exit 2; }
  targets=$1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The one line that says what broke in a failed run's log.
signature() {
  local log=$1 line
  line=$(grep -m1 -A1 '^==== invariant broken in ' "$log" | tr -s ' \n' ' ' | sed 's/ $//')
  [ -n "$line" ] || line=$(grep -m1 '^SUMMARY: ' "$log")
  [ -n "$line" ] || line=$(grep -m1 -o 'ERROR: libFuzzer: .*' "$log")
  [ -n "$line" ] || line="stopped without a report (see $log)"
  printf '%s\n' "$line"
}

# Removes every file of the folders whose content is the same as the file $1.
drop_input() {
  local input=$1 sum
  shift
  sum=$(sha1sum "$input" | cut -d' ' -f1)
  find "$@" -type f -exec sha1sum {} + 2>/dev/null | awk -v s="$sum" '$1 == s {print $2}' | while read -r f; do
    rm -f "$f"
  done
}

any_findings=0
for target in $targets; do
  binary=$build/tests/fuzz/fuzz_$target
  max_len=$(awk -v t="$target" '$1 == t {print $2}' "$list")
  if [ ! -x "$binary" ]; then
    echo "$0: $binary not built: cmake --build --preset fuzz" >&2
    exit 2
  fi
  state=$build/fuzz-long/$target
  rm -rf "$state/seeds" "$state/runs" "$state/findings"
  mkdir -p "$state/corpus" "$state/seeds" "$state/runs" "$state/findings"
  if [ -d "$here/corpus/$target" ]; then cp "$here/corpus/$target"/* "$state/seeds/" 2>/dev/null; fi

  executions=0
  signatures=()
  inputs=()
  run=0
  end=$(($(date +%s) + seconds))
  while :; do
    left=$((end - $(date +%s)))
    [ "$left" -ge 1 ] || break
    run=$((run + 1))
    log=$state/runs/run-$run.log
    artifacts=$state/runs/artifacts-$run
    mkdir -p "$artifacts"
    "$binary" -max_total_time="$left" -max_len="$max_len" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$state/corpus" "$state/seeds" >"$log" 2>&1
    result=$?
    n=$(grep 'stat::number_of_executed_units:' "$log" | tail -1 | awk '{print $2}')
    executions=$((executions + ${n:-0}))
    [ "$result" -ne 0 ] || break
    input=$(find "$artifacts" -type f | head -1)
    sig=$(signature "$log")
    known=0
    for s in "${signatures[@]+"${signatures[@]}"}"; do [ "$s" = "$sig" ] && known=1; done
    if [ "$known" -eq 0 ]; then
      signatures+=("$sig")
      if [ "$input" ]; then
        cp "$input" "$state/findings/"
        cp "$log" "$state/findings/$(basename "$input").log"
        inputs+=("$state/findings/$(basename "$input")")
      else
        cp "$log" "$state/findings/run-$run.log"
        inputs+=("(none saved; log: $state/findings/run-$run.log)")
      fi
    fi
    # A failure that no input explains (nothing to take out) would only repeat itself.
    [ "$input" ] || break
    drop_input "$input" "$state/corpus" "$state/seeds"
    rm -rf "$artifacts" "$log"
  done

  echo "fuzz $target: $executions executions, ${#signatures[@]} findings"
  for i in "${!signatures[@]}"; do
    echo "  finding: ${signatures[$i]}"
    echo "    input: ${inputs[$i]}"
  done
  [ "${#signatures[@]}" -eq 0 ] || any_findings=1
done
exit "$any_findings"
