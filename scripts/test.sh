#!/usr/bin/env bash
# Runs every test, one phase per line at the bottom:
# - the library on the simulated platform, with the soak test;
# - its C# binding under Mono;
# - the same native suite under AddressSanitizer and UndefinedBehaviorSanitizer,
#   and again under ThreadSanitizer;
# - each fuzz target for about a minute from its checked-in seeds;
# - the 32-bit and the 64-bit Windows cross-builds, each with its tests under
#   Wine (64-bit Wine for the 64-bit build), a client built in MSVC mode
#   against the MSVC import library, and the preview sample on a virtual X
#   display; then both builds side by side in one 64-bit prefix, and the
#   Unity and NuGet packages made of both;
# - the commands of the Windows guide (docs/windows.md and the pages it
#   goes on to), from a fresh clone, in the guide's order.
#
# Each step is a phase: `phase NAME COMMAND...` runs it with its output in
# a log of its own (build-logs/), and prints one line: "[k/N]", the time
# since the start, its name and how it went. A failed phase shows the end
# of its log (for a test suite, the last lines of each failing test) and
# does not stop the ones after it; the script ends with one line summing up
# every phase.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
logs=$root/build-logs

counting=yes
total=0
passed=0
failed=0
failures=()
began=$SECONDS

# m:ss, or h:mm:ss from an hour on.
duration() {
    local s=$1
    if [ "$s" -ge 3600 ]; then
        printf '%d:%02d:%02d' $((s / 3600)) $((s % 3600 / 60)) $((s % 60))
    else
        printf '%d:%02d' $((s / 60)) $((s % 60))
    fi
}

# What a failed phase's log says: for a ctest run, each failing test's
# status line and the last lines of its output, then ctest's list of them;
# for anything else, the log's end.
show_failure() {
    local log=$1
    if grep -q '^The following tests FAILED:' "$log"; then
        awk -v keep=30 '
            function flush(   i, from) {
                if (!failing) return
                from = n > keep ? n - keep : 0
                for (i = from; i < n; i++) print "    " lines[i % keep]
                failing = 0
            }
            /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || /^ *Start +[0-9]+: / || /^[0-9]+% tests passed/ {
                flush()
            }
            /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / && !/ Passed / && !/Skipped/ {
                print; failing = 1; n = 0; next
            }
            failing && NF { lines[n % keep] = $0; n++ }
            /^The following tests FAILED:/ { listing = 1 }
            listing && /^Errors while running CTest/ { listing = 0 }
            listing { print }
        ' "$log"
    else
        tail -n 40 "$log" | sed 's/^/    /'
    fi
    echo "    (the whole output: $log)"
}

phase() {
    local name=$1
    shift
    if [ "$counting" ]; then
        total=$((total + 1))
        return
    fi
    local k=$((passed + failed + 1)) log status start=$SECONDS
    log=$logs/$(printf '%02d' "$k")-$(echo "$name" | tr -cs '[:alnum:]' '-' | tr '[:upper:]' '[:lower:]' | sed 's/-$//').log
    printf '[%2d/%d] %7s  %s ... ' "$k" "$total" "$(duration $((SECONDS - began)))" "$name"
    # A subshell outside any condition, so that `set -e` stops the phase at
    # its first failing command.
    set +e
    (set -e; "$@") >"$log" 2>&1
    status=$?
    set -e
    local took=$((SECONDS - start))
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "passed in $(duration "$took")"
    else
        failed=$((failed + 1))
        failures+=("[$k/$total] $name (exit $status): $log")
        echo "FAILED in $(duration "$took") (exit $status)"
        show_failure "$log"
    fi
}

native_build() {
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ninja -C build
}

native_tests() {
    ctest --test-dir build --output-on-failure -j "$jobs" -LE csharp
}

csharp_tests() {
    ctest --test-dir build --output-on-failure --no-tests=error -L csharp
}

asan_build() {
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDSCAPTURE_SANITIZE=ON >/dev/null
    ninja -C build-asan
}

asan_tests() {
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

tsan_build() {
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDSCAPTURE_TSAN=ON >/dev/null
    ninja -C build-tsan
}

tsan_tests() {
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp \
        ctest --test-dir build-tsan --output-on-failure -j "$jobs"
}

fuzz_build() {
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DDSCAPTURE_FUZZ=ON -DDSCAPTURE_WERROR=ON >/dev/null
    ninja -C build-fuzz sink_fuzz exports_fuzz
}

# Runs one fuzz target for a minute from its seeds; what it finds beyond them
# goes to a scratch folder, a crashing input to build-fuzz/.
fuzz_run() {
    local name=$1 scratch log
    scratch=$(mktemp -d)
    log=build-fuzz/$name.log
    if ! "build-fuzz/tests/fuzz/$name" -max_total_time=60 -timeout=30 -rss_limit_mb=4096 \
            -artifact_prefix=build-fuzz/ "$scratch" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 60 "$log"
        rm -rf "$scratch"
        return 1
    fi
    grep -E '^#[0-9]+[[:space:]]+DONE' "$log" || true
    rm -rf "$scratch"
}

# A Windows cross-build: <build dir> <toolchain file in cmake/>.
windows_build() {
    cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" >/dev/null
    ninja -C "$1"
}

# The Wine suites of a Windows build, in that build's architecture.
windows_wine_tests() {
    ctest --test-dir "$1/tests/wine" --output-on-failure -j "$jobs" -LE "msvc|preview"
}

windows_preview() {
    ctest --test-dir "$1/tests/wine" --output-on-failure --no-tests=error -L preview
}

windows_doc() {
    timeout 900 tests/docs/follow-windows-doc.sh
}

windows_msvc_client() {
    ctest --test-dir "$1/tests/wine" --output-on-failure --no-tests=error -L msvc
}

# The phases, in order; listed once for their count, then run.
phases() {
    phase "install dependencies" scripts/install-deps.sh
    phase "simulated platform: build" native_build
    phase "simulated platform: tests" native_tests
    phase "C# binding under Mono" csharp_tests
    phase "simulated platform, ASan/UBSan: build" asan_build
    phase "simulated platform, ASan/UBSan: tests" asan_tests
    phase "simulated platform, ThreadSanitizer: build" tsan_build
    phase "simulated platform, ThreadSanitizer: tests" tsan_tests
    phase "fuzz targets: build (clang)" fuzz_build
    phase "fuzz: media types and samples into the sink" fuzz_run sink_fuzz
    phase "fuzz: export sequences" fuzz_run exports_fuzz
    phase "Windows 32-bit cross-build" windows_build build-win32 mingw-w64-i686.cmake
    phase "Windows 32-bit DLL under Wine" windows_wine_tests build-win32
    phase "Windows 32-bit MSVC-mode client under Wine" windows_msvc_client build-win32
    phase "Windows 32-bit preview sample under Wine on Xvfb" windows_preview build-win32
    phase "Windows 64-bit cross-build" windows_build build-win64 mingw-w64-x86_64.cmake
    phase "Windows 64-bit DLL under 64-bit Wine" windows_wine_tests build-win64
    phase "Windows 64-bit MSVC-mode client under 64-bit Wine" windows_msvc_client build-win64
    phase "Windows 64-bit preview sample under 64-bit Wine on Xvfb" windows_preview build-win64
    phase "Windows 32-bit and 64-bit DLLs side by side in a 64-bit prefix" \
        tests/wine/run-both.sh build-win32/bin build-win64/bin
    phase "Unity package from both Windows builds" \
        tests/packages/unity-package-test.sh build-win32/dist/x86 build-win64/dist/x64
    phase "NuGet package from both Windows builds, its client under Mono" \
        tests/packages/nuget-package-test.sh build-win32/dist/x86 build-win64/dist/x64 build
    phase "the Windows guide followed from a fresh clone" windows_doc
}

phases
counting=
rm -rf "$logs"
mkdir -p "$logs"
phases

echo
for failure in "${failures[@]}"; do
    echo "FAILED $failure"
done
echo "$passed passed, $failed failed in $(duration $((SECONDS - began)))"
[ "$failed" -eq 0 ]
