#!/usr/bin/env bash
# Runs every test: the library on the simulated platform, the same suite
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the 32-bit
# Windows cross-build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

scripts/install-deps.sh

echo "== simulated platform"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== simulated platform, sanitized"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDSCAPTURE_SANITIZE=ON >/dev/null
ninja -C build-asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Windows 32-bit cross-build"
cmake -S . -B build-win32 -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-i686.cmake" >/dev/null
ninja -C build-win32

echo "== Windows DLL under Wine"
ctest --test-dir build-win32/tests/wine --output-on-failure -j "$jobs"
