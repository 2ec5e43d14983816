#!/usr/bin/env bash
# Runs one Wine test suite in a Wine prefix of its own, made here and
# removed afterwards, with the named virtual cameras registered first (or
# the fake V4L2 camera put in).
#
#   run-suite.sh <win32|win64> <bin dir> <cameras> <program.exe> [arguments...]
#
# The architecture and <cameras> as wine-prefix.sh takes them. The suite's
# exit code is the program's.
set -euo pipefail
arch=$1
bin=$2
cameras=$3
shift 3

source "$(dirname "$0")/wine-prefix.sh"
wine_prefix "$arch" "$bin" "$cameras"
cd "$bin"
status=0
LD_PRELOAD=${wine_preload:-${LD_PRELOAD:-}} "$wine" "$@" || status=$?
# Every process of the prefix has ended before it is removed.
wineserver -w || true
exit $status
