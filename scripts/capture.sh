#!/usr/bin/env bash
# Builds the library (once) and runs the capture tool on the machine's
# cameras: on Linux, the simulated platform's virtual cameras. Arguments go
# to the tool (see `scripts/capture.sh --help`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [ ! -x build/tools/capture_tool ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C build capture_tool dscapture >/dev/null
exec build/tools/capture_tool "$@"
