#!/usr/bin/env bash
# Runs one Wine test suite in a Wine prefix of its own, made here and
# removed afterwards, with the named virtual cameras registered first.
#
#   run-suite.sh <bin dir> <cameras> <program.exe> [arguments...]
#
# <cameras> is what the camera server's DllInstall takes ("1", "1,2",
# "yuy2"), or empty for a machine without cameras. The suite's exit code is
# the program's.
set -euo pipefail
bin=$1
cameras=$2
shift 2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-wine.XXXXXX")
export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=-all
# No Mono or Gecko installers on a fresh prefix, and no sound drivers.
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$prefix"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
if [ -n "$cameras" ]; then
    server=$(winepath -w "$bin/vcamserver.dll")
    if ! wine regsvr32 /s /n "/i:$cameras" "$server"; then
        echo "run-suite: registering cameras '$cameras' failed" >&2
        exit 1
    fi
fi
cd "$bin"
status=0
wine "$@" || status=$?
# Every process of the prefix has ended before it is removed.
wineserver -w || true
exit $status
