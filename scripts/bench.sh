#!/usr/bin/env bash
# Builds the library in Release and runs the benchmark: every figure with
# its value, its target and PASS or FAIL, each measured as a ratio or a
# distribution within one run. Run it on a quiet machine; it is not part of
# the test command. Exit status 0 when every figure meets its target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-bench -j "$jobs" capture_bench >/dev/null

echo "== the library on the simulated platform"
build-bench/bench/capture_bench
