#!/usr/bin/env bash
# Makes sure the Debian packages the build, the tests and the example need are
# installed: installs them when run as root, otherwise prints the one line to run.
set -euo pipefail
packages=(cmake make g++ pkg-config libgtest-dev libgmock-dev libhts-dev r-mathlib
          bcftools tabix zlib1g-dev clang libclang-rt-14-dev time)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "missing Debian packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
