#!/usr/bin/env bash
# Installs the Debian packages the builds, the tests and the demo need, when any is missing. Safe to run again.
# Usage: tools/ensure_packages.sh [extra packages...]
set -euo pipefail

packages=(
  cmake make g++ python3 git
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 mingw-w64-tools
  debootstrap xvfb xdotool x11-utils imagemagick
  googletest clang clang-format libclang-rt-14-dev
  osslsigncode openssl python3-yaml
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "Installing: ${missing[*]}" >&2
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
