#!/usr/bin/env bash
# Makes sure the Debian packages of the named lists are installed: installs them when
# run as root, otherwise prints the one line to run.
#   build  compiler, CMake, htslib and Rmath: the programs, the simulator, the example
#   test   GoogleTest, bcftools and bgzip: the tests and `make accuracy`
#   fuzz   clang and the compiler runtime (libFuzzer, sanitizers) of that clang
#   bench  GNU time
# Usage: install-deps.sh LIST...
set -euo pipefail
packages=()
fuzz=false
for list in "$@"; do
  case $list in
    build) packages+=(cmake make g++ libhts-dev r-mathlib) ;;
    test) packages+=(libgtest-dev bcftools tabix) ;;
    fuzz) fuzz=true; packages+=(clang) ;;
    bench) packages+=(time) ;;
    *) echo "install-deps.sh: unknown package list '$list' (build, test, fuzz, bench)" >&2; exit 1 ;;
  esac
done

known() { apt-cache show "$1" > /dev/null 2>&1; }
# The compiler runtime that matches clang: the installed clang's own version, else
# the distribution's unversioned package, else the version its clang depends on.
runtime() {
  if command -v clang > /dev/null; then
    local major
    major=$(clang -dumpversion | cut -d. -f1)
    if known "libclang-rt-$major-dev" || ! known libclang-rt-dev; then echo "libclang-rt-$major-dev"; return; fi
  fi
  if known libclang-rt-dev; then echo libclang-rt-dev; return; fi
  local version
  version=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  [ -n "$version" ] && echo "libclang-rt-$version-dev"
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# With clang installed, its runtime is named without asking apt.
if $fuzz && command -v clang > /dev/null; then
  packages+=("$(runtime)")
  fuzz=false
fi
missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && ! $fuzz && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if $fuzz; then
    rt=$(runtime || true)
    [ -n "$rt" ] || { echo "install-deps.sh: no compiler runtime package found for clang" >&2; exit 1; }
    installed "$rt" || missing+=("$rt")
  fi
  [ ${#missing[@]} -eq 0 ] && exit 0
  echo "installing: ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  if $fuzz; then
    rt=$(runtime || true)
    missing+=("${rt:-libclang-rt-dev}")
  fi
  echo "missing Debian packages; run:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
