#!/usr/bin/env bash
# Builds the release archives, one per Windows architecture, from a clean
# checkout of the current commit (uncommitted changes are not in it):
#
#   scripts/release.sh [output folder]     (default: release/)
#
# writes dscapture-VERSION-win32.zip and dscapture-VERSION-win64.zip,
# VERSION from the VERSION file, and the Unity and NuGet packages with
# the DLLs of both (org.dscapture.capture-VERSION.tgz,
# DsCapture.VERSION.nupkg). Each archive holds the DLL, the capture tool,
# the DLL's import libraries for MinGW (libdscapture.dll.a) and for Visual
# Studio (dscapture.lib), the .def, the CMake package (lib/cmake/dscapture),
# the header, the virtual camera server, the samples as sources and built,
# the C# binding, the docs and the license. Needs the packages of
# scripts/install-deps.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(mkdir -p "${1:-$root/release}" && cd "${1:-$root/release}" && pwd)
version=$(head -n 1 "$root/VERSION")
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
    echo "release: uncommitted changes are left out; the archives hold $(git -C "$root" rev-parse --short HEAD)"
fi
mkdir "$work/source"
git -C "$root" archive HEAD | tar -x -C "$work/source"

# The architectures whose toolchain files the checkout has: archive name,
architectures=()
# toolchain file, the build's folder of distribution files, the processes
# it serves and their regsvr32 on 64-bit Windows.
[ -f "$work/source/cmake/mingw-w64-i686.cmake" ] &&
    architectures+=("win32:mingw-w64-i686:x86:32-bit:C:\\Windows\\SysWOW64\\regsvr32.exe")
[ -f "$work/source/cmake/mingw-w64-x86_64.cmake" ] &&
    architectures+=("win64:mingw-w64-x86_64:x64:64-bit:C:\\Windows\\System32\\regsvr32.exe")

# The version the DLL's version resource carries, as its string table has it.
resource_version() {
    strings -e l "$1" | grep -A 1 -x FileVersion | tail -n 1
}

for entry in "${architectures[@]}"; do
    IFS=: read -r name toolchain arch bits regsvr32 <<<"$entry"
    build=$work/build-$name
    dist=$build/dist/$arch
    echo "== $name"
    cmake -S "$work/source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$work/source/cmake/$toolchain.cmake" >/dev/null
    cmake --build "$build" --parallel "$jobs" --target dscapture vcamserver preview capture_tool >/dev/null

    stage=$work/stage/dscapture-$version-$name
    mkdir -p "$stage"/{bin,lib/cmake/dscapture,include,samples/preview,bindings/csharp,docs}
    cp "$dist/dscapture.dll" "$dist/vcamserver.dll" "$build/bin/preview.exe" "$build/bin/capture_tool.exe" \
        "$stage/bin/"
    cp "$dist/libdscapture.dll.a" "$dist/dscapture.lib" "$dist/dscapture.def" "$stage/lib/"
    cp "$dist/cmake/dscaptureConfig.cmake" "$dist/cmake/dscaptureConfigVersion.cmake" \
        "$stage/lib/cmake/dscapture/"
    cp "$work/source/include/dscapture.h" "$stage/include/"
    cp "$work/source/samples/preview/"*.cpp "$work/source/samples/preview/"*.h "$stage/samples/preview/"
    cp "$work/source/bindings/csharp/DsCapture.cs" "$stage/bindings/csharp/"
    cp "$work/source/docs/"*.md "$stage/docs/"
    cp "$work/source/VERSION" "$work/source/LICENSE" "$stage/"
    cat >"$stage/README.txt" <<EOF
dscapture $version ($name): camera capture for Windows through flat
functions (the nine of the original interface and the calls beyond them),
for $bits programs.

First check that the library sees your camera: in a command prompt in
this folder,

    bin\capture_tool.exe --list
    bin\capture_tool.exe --seconds 3

lists the cameras, then captures three seconds from the first one, shows
the frame count and rate, and writes the last frame to frame.bmp. No
camera listed, or no frames: docs/troubleshooting.md.

    bin\capture_tool.exe --device 0 --list-modes
    bin\capture_tool.exe --device 0 --size 1280x720 --fps 30

lists the first camera's path and every size, subtype and rate it has,
then captures in one of them (a size it lists).

bin/dscapture.dll        the library; put it beside your program
bin/capture_tool.exe     the command-line capture tool (--help)
bin/vcamserver.dll       test cameras for machines without one; the one
                         shaped like a USB webcam, with its converter to
                         RGB, from an administrator prompt on 64-bit
                         Windows:
                         $regsvr32 /n /i:webcam,converter bin\\vcamserver.dll
                         (/u removes them again; docs/test-cameras.md)
bin/preview.exe          the preview sample, built
include/dscapture.h      the C and C++ header, every function documented
lib/libdscapture.dll.a   import library for MinGW
lib/dscapture.lib        import library for Visual Studio
lib/dscapture.def        the exports, for other toolchains
lib/cmake/dscapture/     the CMake package: find_package(dscapture CONFIG)
                         gives the target dscapture::dscapture
samples/preview/         the preview sample's source
bindings/csharp/         DsCapture.cs, the C# binding
docs/windows.md          the guide: its quick start first, then the pages
                         beside it (toolchains, C#, Unity, test cameras,
                         troubleshooting, Wine with a real webcam)
LICENSE                  the MIT License, under which dscapture is free
EOF

    found=$(resource_version "$stage/bin/dscapture.dll")
    if [ "$found" != "$version.0" ]; then
        echo "release: the DLL's version resource says '$found', VERSION says $version" >&2
        exit 1
    fi
    rm -f "$output/dscapture-$version-$name.zip"
    (cd "$work/stage" && zip -q -r -X "$output/dscapture-$version-$name.zip" "dscapture-$version-$name")
    echo "release: $output/dscapture-$version-$name.zip"
done

# The packages carry the DLLs of both architectures.
if [ -d "$work/build-win32/dist/x86" ] && [ -d "$work/build-win64/dist/x64" ]; then
    "$work/source/scripts/unity-package.sh" "$output" \
        "$work/build-win32/dist/x86/dscapture.dll" "$work/build-win64/dist/x64/dscapture.dll"
    "$work/source/scripts/nuget-package.sh" "$output" \
        win-x86="$work/build-win32/dist/x86/dscapture.dll" win-x64="$work/build-win64/dist/x64/dscapture.dll"
fi
