#!/usr/bin/env bash
# Inside a private mount namespace (ensure_root.sh): debootstrap a Debian 13 root into $1 from mirror $2 and
# install Wine 10 with the i386 PE DLLs.
set -euo pipefail
root=$1
mirror=$2

debootstrap --variant=minbase trixie "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
  tail -20 "$root.debootstrap.log" >&2
  exit 1
}
rm -f "$root.debootstrap.log"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"

chroot "$root" /bin/sh -eu <<'INSIDE'
export DEBIAN_FRONTEND=noninteractive
dpkg --add-architecture i386
apt-get update -qq
apt-get install -y -qq --no-install-recommends wine64 libwine fonts-wqy-microhei >/dev/null
# The i386 PE DLLs of the same Wine, taken from libwine:i386 without installing it (its Linux half could not
# run here); files the 64-bit package already made (zlib1.dll, marked as a Wine builtin) are kept.
cd /tmp
apt-get download -qq libwine:i386
dpkg -x libwine_*_i386.deb i386
cp -rn i386/usr/lib/i386-linux-gnu/wine/i386-windows/. /usr/lib/x86_64-linux-gnu/wine/i386-windows/
rm -rf i386 libwine_*_i386.deb
apt-get clean
rm -rf /var/lib/apt/lists/*
INSIDE

dlls=$root/usr/lib/x86_64-linux-gnu/wine/i386-windows
for f in i386-windows/kernel32.dll i386-windows/user32.dll i386-windows/gdiplus.dll i386-windows/zlib1.dll \
         x86_64-windows/wow64.dll x86_64-windows/wow64cpu.dll; do
  [[ -f $root/usr/lib/x86_64-linux-gnu/wine/$f ]] || { echo "the root lacks wine/$f" >&2; exit 1; }
done
grep -q "Wine builtin DLL" "$dlls/zlib1.dll" || { echo "i386-windows/zlib1.dll is not marked as builtin" >&2; exit 1; }
