#!/usr/bin/env bash
# Builds the library and the capture tool (once) and runs the tool on the
# machine's cameras: on Linux, the simulated platform's virtual cameras.
# Arguments go to the tool (see `scripts/capture.sh --help`); a relative
# --output is taken from the folder this is run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-demo

"$root/scripts/install-deps.sh" demo
# Build messages go to stderr, so that the tool's own output can be piped.
if [ ! -f "$build/build.ninja" ]; then
    echo "Configuring the build in $build" >&2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDSCAPTURE_TESTS=OFF >/dev/null
fi
if [ ! -x "$build/tools/capture_tool" ]; then
    echo "Building the library and the capture tool in $build" >&2
    ninja -C "$build" capture_tool dscapture >&2
elif ! log=$(ninja -C "$build" capture_tool dscapture 2>&1); then
    # Later builds only catch up with changed sources: quiet, unless they fail.
    echo "$log" >&2
    exit 1
fi
exec "$build/tools/capture_tool" "$@"
