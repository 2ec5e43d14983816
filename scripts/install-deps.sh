#!/usr/bin/env bash
# Installs what the build and the tests need and the machine lacks
# (Debian packages; run as root or with sudo available).
set -euo pipefail

# wine32 runs the 32-bit Windows DLL and its tests; it comes from the i386
# architecture, which the machine may not have enabled yet.
packages=(cmake ninja-build g++ libgtest-dev googletest g++-mingw-w64-i686 binutils-mingw-w64-i686
          wine wine32:i386)
missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
