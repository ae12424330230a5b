#!/usr/bin/env bash
# Builds, once, the Debian 13 root whose Wine 10 runs the shipped 32-bit program: Wine's WoW64 mode needs no
# 32-bit Linux code, only the i386 PE DLLs, which are added from Debian's libwine:i386 without installing it.
# The system's own Wine is never touched. Idempotent: a finished root carries a stamp and is reused at once.
#
# usage: tools/wow64/ensure_root.sh            (root: $VELORA_WOW64_ROOT, default build/wow64 of this tree)
#   VELORA_DEBIAN_MIRROR   the Debian mirror (default: the first one this machine's apt uses)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/wow64/common.sh
source "$here/common.sh"

# Raise when the recipe below changes, so that existing roots are rebuilt.
readonly RECIPE=1
readonly STAMP_TEXT="velora wow64 root recipe $RECIPE"
readonly NEED_MIB=4096

fail() {
  echo "tools/wow64/ensure_root.sh: $*" >&2
  exit 1
}

[[ -f $WOW64_ROOT/$WOW64_STAMP && $(cat "$WOW64_ROOT/$WOW64_STAMP") == "$STAMP_TEXT" ]] && exit 0

[[ $(id -u) -eq 0 ]] || fail "building the Wine root needs root (debootstrap, chroot, mount); run as root"
command -v debootstrap >/dev/null || fail "debootstrap is missing (apt-get install debootstrap)"
unshare --mount --propagation private true 2>/dev/null ||
  fail "cannot create a private mount namespace here (unshare --mount): mounting is not permitted"

parent=$(dirname "$WOW64_ROOT")
mkdir -p "$parent"
avail_mib=$(df --output=avail -BM "$parent" | tail -1 | tr -dc 0-9)
((avail_mib >= NEED_MIB)) || fail "not enough space in $parent: ${avail_mib} MiB free, the root needs ${NEED_MIB} MiB"

mirror=${VELORA_DEBIAN_MIRROR:-}
if [[ -z $mirror ]]; then
  mirror=$(grep -hoE '^(URIs:|deb) *https?://[^ ]+' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list \
             2>/dev/null | grep -v security | head -1 | grep -oE 'https?://[^ ]+' || true)
fi
mirror=${mirror:-http://deb.debian.org/debian}

exec 9>"$WOW64_ROOT.lock"
flock 9
# Another run may have finished it while this one waited.
[[ -f $WOW64_ROOT/$WOW64_STAMP && $(cat "$WOW64_ROOT/$WOW64_STAMP") == "$STAMP_TEXT" ]] && exit 0

echo "Setting up the Wine 10 root for 32-bit Windows programs in $WOW64_ROOT (once; about a minute)" >&2
work=$WOW64_ROOT.partial
rm -rf "$work" "$WOW64_ROOT"
# Every mount of the set-up (debootstrap's own included) lives in a private namespace and ends with it.
unshare --mount --propagation private -- "$here/populate_root.sh" "$work" "$mirror" ||
  fail "setting up the root failed (see above); mirror: $mirror"
echo "$STAMP_TEXT" >"$work/$WOW64_STAMP"
mv "$work" "$WOW64_ROOT"
