#!/usr/bin/env bash
# Follows the Windows guide as a reader does, from a fresh clone of this
# repository: docs/windows.md (its quick start), then the pages that go on
# from the quick start's project folder. Every `sh` block runs, in the
# order of the pages, in one shell that starts in the clone's top folder
# (so each `cd` and variable carries over), and every C, C++ and C# block
# whose first line names a file (`/* client.c: ...`), and every CMake
# block whose first line names CMakeLists.txt, is saved under that name
# in the folder the reader is in at that point. Blocks of other kinds
# (`bat`, `console`, `xml`) are for Windows or for an interactive run and
# are not run. Fails when a command of the guide fails, and when a file
# that the guide's table of the archive names is missing from an archive
# its commands unpacked.
#
#   tests/docs/follow-windows-doc.sh [page...]
#       (default: docs/windows.md docs/toolchains.md docs/csharp.md)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -gt 0 ]; then
    pages=("$@")
else
    pages=(docs/windows.md docs/toolchains.md docs/csharp.md)
fi
doc=${pages[0]}

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-doc.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/clone"

awk '
    function emit(    i, name, page) {
        page = FILENAME
        sub(/^.*\/clone\//, "", page)
        if (lang == "sh") {
            printf "echo %s\n", "\"== " page ", line " start "\""
            for (i = 1; i <= n; i++) print lines[i]
            blocks++
        } else if (lang == "c" || lang == "cpp" || lang == "cs" || lang == "cmake") {
            name = lines[1]
            sub(/^(\/\/|\/\*|#) */, "", name)
            sub(/[: ].*$/, "", name)
            if ((lang != "cmake" && name ~ /^[A-Za-z0-9_.-]+\.(c|cpp|cs)$/) ||
                (lang == "cmake" && name == "CMakeLists.txt")) {
                printf "echo %s\n", "\"== " page ", line " start ": " name "\""
                print "cat >" name " <<'\''DOC_SOURCE_END'\''"
                for (i = 1; i <= n; i++) print lines[i]
                print "DOC_SOURCE_END"
                files++
            }
        }
    }
    FNR == 1 && NR > 1 && open { print "unclosed code block at line " start > "/dev/stderr"; exit 1 }
    /^```/ {
        if (!open) {
            lang = substr($0, 4)
            sub(/[ \t].*$/, "", lang)
            open = 1
            n = 0
            start = FNR
        } else {
            open = 0
            emit()
        }
        next
    }
    open { lines[++n] = $0 }
    END {
        if (open) { print "unclosed code block at line " start > "/dev/stderr"; exit 1 }
        printf "echo \"== guide: %d command blocks and %d files followed\"\n", blocks, files
        if (blocks == 0) { print "no sh block in the guide" > "/dev/stderr"; exit 1 }
    }
' "${pages[@]/#/$work/clone/}" >"$work/session.sh"

# The doc's Wine prefix is the session's; its server goes with the session.
cat >"$work/run.sh" <<'EOF2'
trap '[ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true' EXIT
source "$1"
EOF2
cd "$work/clone"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} bash -euo pipefail "$work/run.sh" "$work/session.sh"
echo "follow-windows-doc: every command of ${pages[*]} worked"

# The archive's files as the guide's table lists them, in every archive
# its commands unpacked.
mapfile -t listed < <(sed -n '/^## What the archive holds/,/^\*\*The DLL goes beside/p' \
    "$work/clone/$doc" | grep '^| `' | sed 's/^| \([^|]*\) |.*/\1/' | grep -o '`[^`]*`' | tr -d '`')
[ ${#listed[@]} -gt 0 ] || { echo "follow-windows-doc: the guide lists no archive files" >&2; exit 1; }
mapfile -t archives < <(find "$work" -path "$work/clone" -prune -o -type d -name 'dscapture-*-win??' -print)
[ ${#archives[@]} -gt 0 ] || { echo "follow-windows-doc: the guide unpacked no archive" >&2; exit 1; }
for archive in "${archives[@]}"; do
    for file in "${listed[@]}"; do
        [ -f "$archive/$file" ] || { echo "follow-windows-doc: $(basename "$archive") lacks $file" >&2; exit 1; }
    done
done
echo "follow-windows-doc: ${#archives[@]} archives hold the ${#listed[@]} files the guide lists"
