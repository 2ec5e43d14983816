#!/usr/bin/env bash
# Installs a Windows build into a prefix of its own, as a user unpacks a
# release archive, and builds a CMake project against its package
# (cmake_consumer/) with the build's MinGW toolchain: the package must be
# found and its C and C++ programs run a capture under Wine with camera 1,
# the C++ ones with MinGW's C++ runtime linked in and with its DLLs beside
# them. A project of the other architecture, and one that asks for the
# next major version, must not find it; a toolchain that finds packages
# only under its find root finds it through dscapture_DIR.
#
#   cmake-consumer.sh <win32|win64> <build dir> <toolchain file> <other toolchain file>
set -euo pipefail
arch=$1
build=$2
toolchain=$3
other=$4
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-consumer.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

# configure <folder> <toolchain> [cache settings...]: the consumer project.
configure() {
    local folder=$1 file=$2
    shift 2
    cmake -S "$here/cmake_consumer" -B "$work/$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$file" -DCMAKE_PREFIX_PATH="$work/prefix" "$@" \
        >"$work/$folder.log" 2>&1
}

# refused <what> <folder> <toolchain> [cache settings...]: the project of
# that description sees the package and does not take it.
status=0
refused() {
    local what=$1 folder=$2
    shift 2
    if configure "$folder" "$@"; then
        echo "FAIL $what found the package" >&2
        status=1
    elif ! grep -q "considered but not accepted" "$work/$folder.log"; then
        cat "$work/$folder.log" >&2
        echo "FAIL $what did not see the package to refuse it" >&2
        status=1
    else
        echo "ok   $what does not take the package"
    fi
}
refused "a consumer of the other architecture" other-arch "$other"
refused "a consumer asking for version 2.0" next-major "$toolchain" -DCONSUMER_WANTS=2.0

# Cross toolchains often search packages under their find root alone,
# where the prefix path does not reach.
if configure root-only "$toolchain" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY; then
    echo "FAIL a toolchain that searches its find root alone found the package by the prefix" >&2
    status=1
elif ! configure root-only-dir "$toolchain" -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
        -Ddscapture_DIR="$work/prefix/lib/cmake/dscapture"; then
    cat "$work/root-only-dir.log" >&2
    echo "FAIL dscapture_DIR did not find the package under a find root" >&2
    status=1
else
    echo "ok   a toolchain that searches its find root alone finds the package through dscapture_DIR"
fi

if ! configure consumer "$toolchain" || ! cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1; then
    cat "$work/consumer.log" >&2
    echo "FAIL the consumer did not build against the package" >&2
    exit 1
fi
echo "ok   the consumer builds against dscapture::dscapture"

# The suite's prefix is removed by the sourced script's own trap; this
# one's work folder goes with it.
source "$here/wine-prefix.sh"
wine_prefix "$arch" "$work/prefix/bin" 1
trap 'wine_prefix_remove; cleanup' EXIT
cd "$work/consumer"

# imports <program>: the DLLs it needs, one a line.
imports() {
    objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
if imports consumer_cpp.exe | grep -q -E '^lib(stdc|gcc|winpthread)'; then
    echo "FAIL the statically linked C++ consumer needs MinGW's runtime DLLs" >&2
    status=1
fi
if ! imports consumer_cpp_dlls.exe | grep -q '^libstdc++-6.dll$'; then
    echo "FAIL the C++ consumer linked against the runtime DLLs does not use them" >&2
    status=1
fi

for program in consumer consumer_cpp consumer_cpp_dlls; do
    run=0
    "$wine" $program.exe || run=$?
    wineserver -w || true
    if [ "$run" -ne 0 ]; then
        echo "FAIL $program ended with $run under Wine" >&2
        exit 1
    fi
    echo "ok   $program captures under Wine"
done
exit $status
