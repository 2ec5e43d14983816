#!/usr/bin/env bash
# Installs the Debian packages a task needs and the machine lacks (run as
# root, or with sudo available).
#
#   scripts/install-deps.sh           everything the build and the tests need
#   scripts/install-deps.sh demo      only what the Linux demo needs
#   scripts/install-deps.sh --list [demo|all]   prints the packages, installs nothing
#
# Each group lists one package per line: adding a package is adding its line
# to the group that needs it. scripts/check-install-list.sh, run with the
# native tests, checks the groups against what the builds find.
set -euo pipefail

# The Linux demo (scripts/capture.sh): the library on the simulated platform
# and the capture tool; libjpeg-turbo for the platform's MJPG cameras.
demo=(
    cmake
    ninja-build
    g++
    libturbojpeg0-dev
)

# The native test suites, the benchmark, Mono for the C# binding's test,
# and clang with libFuzzer for the fuzz targets.
tests=(
    libgtest-dev
    googletest
    libbenchmark-dev
    mono-mcs
    mono-runtime
    clang
    libclang-rt-dev
)

# The Windows cross-builds, 32-bit and 64-bit, LLVM's dlltool for the MSVC
# import libraries, clang-cl and lld-link for the MSVC-mode client, Wine,
# which runs the tests (wine32 the 32-bit ones, wine64 the 64-bit ones and,
# beside it, the 32-bit ones as WoW64), a virtual X display with
# ImageMagick for the preview sample's test, `script` (bsdutils) for the
# pseudo-terminal of the capture tool's Ctrl-C test, zip for the
# release archives, jq and xmllint (libxml2-utils), which read the
# Unity and NuGet packages' manifests in their tests, and gcc-multilib for
# the 32-bit build of the fake V4L2 camera (a Linux library) that Wine's
# 32-bit capture filter loads. Packages with an architecture suffix
# (wine32:i386) come from that architecture, which the machine may not
# have enabled yet.
windows=(
    g++-mingw-w64-i686
    binutils-mingw-w64-i686
    g++-mingw-w64-x86-64
    binutils-mingw-w64-x86-64
    wine
    wine32:i386
    wine64
    llvm
    clang-tools
    lld
    xvfb
    imagemagick
    bsdutils
    zip
    unzip
    jq
    libxml2-utils
    gcc-multilib
)

list=false
if [ "${1:-}" = "--list" ]; then
    list=true
    shift
fi
case "${1:-all}" in
    demo) packages=("${demo[@]}") ;;
    all) packages=("${demo[@]}" "${tests[@]}" "${windows[@]}") ;;
    *) echo "usage: $0 [--list] [demo|all]" >&2; exit 2 ;;
esac
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install-deps: missing ${missing[*]}; run this as root, or with sudo installed" >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "installing: ${missing[*]}"
foreign=$(dpkg --print-foreign-architectures)
for package in "${missing[@]}"; do
    case "$package" in
        *:*)
            arch=${package##*:}
            if ! grep -qx "$arch" <<<"$foreign"; then
                $sudo dpkg --add-architecture "$arch"
                foreign+=$'\n'"$arch"
            fi
            ;;
    esac
done
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
