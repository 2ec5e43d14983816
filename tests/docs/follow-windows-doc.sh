#!/usr/bin/env bash
# Follows docs/windows.md as a reader does, from a fresh clone of this
# repository: every `sh` block runs, in the order of the doc, in one shell
# that starts in the clone's top folder (so each `cd` of the doc carries
# over), and every C, C++ and C# block whose first line names a file
# (`/* client.c: ...`), and every CMake block whose first line names
# CMakeLists.txt, is saved under that name in the folder the reader is in
# at that point. Blocks of other kinds (`bat`, `console`, `xml`) are for
# Windows or for an interactive run and are not run. Fails when a command
# of the doc fails, and when a file that the doc's table of the archive
# names is missing from an archive the doc's commands unpacked.
#
#   tests/docs/follow-windows-doc.sh [doc]     (default: docs/windows.md)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
doc=${1:-docs/windows.md}

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-doc.XXXXXX")
trap 'rm -rf "$work"' EXIT
git clone -q "$root" "$work/clone"

awk '
    function emit(    i, name) {
        if (lang == "sh") {
            printf "echo %s\n", "\"== doc, line " start "\""
            for (i = 1; i <= n; i++) print lines[i]
            blocks++
        } else if (lang == "c" || lang == "cpp" || lang == "cs" || lang == "cmake") {
            name = lines[1]
            sub(/^(\/\/|\/\*|#) */, "", name)
            sub(/[: ].*$/, "", name)
            if ((lang != "cmake" && name ~ /^[A-Za-z0-9_.-]+\.(c|cpp|cs)$/) ||
                (lang == "cmake" && name == "CMakeLists.txt")) {
                printf "echo %s\n", "\"== doc, line " start ": " name "\""
                print "cat >" name " <<'\''DOC_SOURCE_END'\''"
                for (i = 1; i <= n; i++) print lines[i]
                print "DOC_SOURCE_END"
                files++
            }
        }
    }
    /^```/ {
        if (!open) {
            lang = substr($0, 4)
            sub(/[ \t].*$/, "", lang)
            open = 1
            n = 0
            start = NR
        } else {
            open = 0
            emit()
        }
        next
    }
    open { lines[++n] = $0 }
    END {
        if (open) { print "unclosed code block at line " start > "/dev/stderr"; exit 1 }
        printf "echo \"== doc: %d command blocks and %d files followed\"\n", blocks, files
        if (blocks == 0) { print "no sh block in the doc" > "/dev/stderr"; exit 1 }
    }
' "$work/clone/$doc" >"$work/session.sh"

# The doc's Wine prefix is the session's; its server goes with the session.
cat >"$work/run.sh" <<'EOF2'
trap '[ -z "${WINEPREFIX:-}" ] || wineserver -k >/dev/null 2>&1 || true' EXIT
source "$1"
EOF2
cd "$work/clone"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} bash -euo pipefail "$work/run.sh" "$work/session.sh"
echo "follow-windows-doc: every command of $doc worked"

# The archive's files as the doc's table lists them, in every archive.
mapfile -t listed < <(sed -n '/^\*\*Every command from here on runs/,/^\*\*The DLL goes beside/p' \
    "$work/clone/$doc" | grep '^| `' | sed 's/^| \([^|]*\) |.*/\1/' | grep -o '`[^`]*`' | tr -d '`')
[ ${#listed[@]} -gt 0 ] || { echo "follow-windows-doc: the doc lists no archive files" >&2; exit 1; }
archives=("$work"/clone/release/dscapture-*-win*/)
[ -d "${archives[0]}" ] || { echo "follow-windows-doc: the doc unpacked no archive" >&2; exit 1; }
for archive in "${archives[@]}"; do
    for file in "${listed[@]}"; do
        [ -f "$archive$file" ] || { echo "follow-windows-doc: $(basename "$archive") lacks $file" >&2; exit 1; }
    done
done
echo "follow-windows-doc: ${#archives[@]} archives hold the ${#listed[@]} files the doc lists"
