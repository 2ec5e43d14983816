#!/usr/bin/env bash
# Builds the library and the capture tool (once) and runs the tool on the
# machine's cameras: on Linux, the simulated platform's virtual cameras.
# Arguments go to the tool (see `scripts/capture.sh --help`); a relative
# --output is taken from the folder this is run from. The build uses every
# core unless CMAKE_BUILD_PARALLEL_LEVEL gives the number of jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-demo

jobs=()
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
    if ! [[ $CMAKE_BUILD_PARALLEL_LEVEL =~ ^[1-9][0-9]*$ ]]; then
        echo "capture.sh: CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL: not a number of jobs;" \
            "give a whole number from 1" >&2
        exit 2
    fi
    jobs=(-j "$CMAKE_BUILD_PARALLEL_LEVEL")
fi

"$root/scripts/install-deps.sh" demo
# Build messages go to stderr, so that the tool's own output can be piped.
if [ ! -f "$build/build.ninja" ]; then
    echo "Configuring the build in $build" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDSCAPTURE_TESTS=OFF >/dev/null
fi
if [ ! -x "$build/tools/capture_tool" ]; then
    echo "Building the library and the capture tool in $build" >&2
    ninja -C "$build" "${jobs[@]}" capture_tool dscapture >&2
elif ! log=$(ninja -C "$build" "${jobs[@]}" capture_tool dscapture 2>&1); then
    # Later builds only catch up with changed sources: quiet, unless they fail.
    echo "$log" >&2
    exit 1
fi
for argument in "$@"; do
    if [ "$argument" = --help ] || [ "$argument" = -h ]; then
        "$build/tools/capture_tool" --help
        echo "scripts/capture.sh builds the tool first, with as many jobs as the machine has"
        echo "cores; CMAKE_BUILD_PARALLEL_LEVEL=N in the environment builds with N jobs."
        exit 0
    fi
done
exec "$build/tools/capture_tool" "$@"
