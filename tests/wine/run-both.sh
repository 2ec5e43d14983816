#!/usr/bin/env bash
# Runs both builds side by side in one 64-bit prefix, as a 64-bit Windows
# runs 32-bit and 64-bit programs: the 32-bit camera server registers
# camera 1, the 64-bit one the YUY2 camera. Each process must see only the
# camera of its own architecture's server: the 32-bit suite (under WoW64)
# finds and captures camera 1 alone, the 64-bit suite the YUY2 camera alone.
#
#   run-both.sh <32-bit bin dir> <64-bit bin dir>
set -euo pipefail
bin32=$1
bin64=$2

source "$(dirname "$0")/wine-prefix.sh"
wine_prefix win64 "$bin64" yuy2
wine_register "$bin32/vcamserver.dll" 1

status=0
# Each run is bounded: a hang shows as a failure, not as a stuck phase.
# A suite that ends without a word (a crash loses the program's buffered
# output) still says which one it was and how it ended.
(cd "$bin32" && timeout 300 wine wine_library_test.exe --gtest_filter='OneCamera.*') ||
    { echo "run-both: the 32-bit suite ended with status $?" >&2; status=1; }
(cd "$bin64" && timeout 300 "$wine" wine_library_test.exe --gtest_filter='Yuy2Camera.*') ||
    { echo "run-both: the 64-bit suite ended with status $?" >&2; status=1; }
# Every process of the prefix has ended before it is removed.
wineserver -w || true
exit $status
