#!/usr/bin/env bash
# Builds in Release and runs the benchmark: every figure with its value, its
# target and PASS or FAIL, each measured as a ratio or a distribution within
# one run. First the library on the simulated platform, then the 32-bit
# Windows DLL under Wine beside the platform's stock Sample Grabber and Null
# Renderer on the same virtual camera. Run it on a quiet machine; it is not
# part of the test command. Exit status 0 when every figure meets its target.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}

scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-bench -j "$jobs" capture_bench >/dev/null
cmake -S . -B build-bench-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" >/dev/null
ninja -C build-bench-win32 -j "$jobs" grabber_bench >/dev/null

status=0
echo "== the library on the simulated platform"
build-bench/bench/capture_bench || status=1
echo
echo "== the Windows DLL under Wine, against the stock Sample Grabber"
tests/wine/run-suite.sh win32 build-bench-win32/bin 1 grabber_bench.exe 60 || status=1
exit $status
