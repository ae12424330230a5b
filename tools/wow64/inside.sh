#!/usr/bin/env bash
# The mounts of tools/wow64/run, made inside its private namespace; then the command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/wow64/common.sh
source "$here/common.sh"
root=$WOW64_ROOT

# /tmp becomes a shared mount of this namespace and the root's /tmp its peer, so that what the command mounts
# under /tmp later (a small drive) appears in the root as well. First of all: the root itself may lie under /tmp,
# and its own mounts must be made on this new /tmp, not hidden below it.
mount --rbind /tmp /tmp
mount --make-shared /tmp
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /tmp "$root/tmp"
for dir in "$wow64_tree" ${VELORA_TEST_TMP:+"$VELORA_TEST_TMP"}; do
  case $dir/ in /tmp/*) continue ;; esac
  mkdir -p "$dir" "$root$dir"
  mount --bind "$dir" "$root$dir"
done

export VELORA_WOW64_INSIDE=$root
exec "$@"
