#!/usr/bin/env bash
# Checks that scripts/install-deps.sh installs what the builds find. Each
# build is configured afresh; every compiler, tool, package configuration
# (find_package) and folder it records must come from a package the install
# script lists, or from one that such a package depends on. The Linux
# demo's build is checked against the demo's packages alone, the others
# (the native build with its tests, and one build per toolchain file in
# cmake/) against all of them.
#
# Exit status: 0 when the list is complete, 1 when it is not (each missing
# piece is named), 77 on a machine without Debian's package tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if ! command -v dpkg-query >/dev/null || ! command -v apt-cache >/dev/null; then
    echo "check-install-list: this check needs Debian's dpkg and apt-cache"
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The packages a group lists and every installed package they depend on.
closure() {
    # shellcheck disable=SC2046
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances $("$root/scripts/install-deps.sh" --list "$1") \
        2>/dev/null | grep -v '^ ' | sed -e 's/^<//' -e 's/>$//' -e 's/:.*//' | sort -u
}

# What a configured build found on the machine, as NAME=PATH lines: the
# cache's files and folders, CMake itself and the compilers.
found() {
    local build=$1
    sed -n -E 's/^([A-Za-z0-9_]+):(FILEPATH|PATH)=(\/.*)$/\1=\3/p' "$build/CMakeCache.txt" |
        grep -v '^CMAKE_INSTALL_' || true
    sed -n -E 's/^(CMAKE_COMMAND):INTERNAL=(\/.*)$/\1=\2/p' "$build/CMakeCache.txt"
    sed -n -E 's/^set\((CMAKE_[A-Z]+_COMPILER) "(\/[^"]*)"\)$/\1=\2/p' \
        "$build"/CMakeFiles/*/CMake*Compiler.cmake
}

# The packages that own a path, one a line; none when no package does.
owners() {
    local path
    for path in "$(readlink -f "$1")" "$1"; do
        if dpkg-query -S "$path" 2>/dev/null | grep -v '^diversion' | head -n 1 |
            sed -e 's/: \/.*//' -e 's/, /\n/g' | sed 's/:.*//' | grep .; then
            return 0
        fi
    done
    return 0
}

missing=0
check() {
    local label=$1 group=$2
    shift 2
    local build=$work/$label
    echo "== $label (packages: $group)"
    if ! cmake -S "$root" -B "$build" -G Ninja "$@" >"$build.log" 2>&1; then
        echo "  the build does not configure:"
        tail -n 20 "$build.log" | sed 's/^/    /'
        missing=1
        return
    fi
    [ -f "$work/$group.packages" ] || closure "$group" >"$work/$group.packages"
    local entry name path packages
    while IFS= read -r entry; do
        name=${entry%%=*}
        path=${entry#*=}
        case "$path" in "$root"/* | "$work"/*) continue ;; esac
        [ -e "$path" ] || continue
        packages=$(owners "$path")
        if [ -z "$packages" ]; then
            echo "  $name: $path comes from no package"
            missing=1
        elif ! grep -qxFf <(echo "$packages") "$work/$group.packages"; then
            echo "  $name: $path comes from $(echo "$packages" | paste -sd ' '), which the" \
                 "'$group' packages of scripts/install-deps.sh do not install"
            missing=1
        fi
    done < <(found "$build" | sort -u)
}

check demo demo -DDSCAPTURE_TESTS=OFF
check native all
for toolchain in "$root"/cmake/*.cmake; do
    if grep -q CMAKE_SYSTEM_NAME "$toolchain"; then
        check "$(basename "$toolchain" .cmake)" all -DCMAKE_TOOLCHAIN_FILE="$toolchain"
    fi
done

if [ "$missing" -ne 0 ]; then
    echo "check-install-list: the install list lacks what is named above"
    exit 1
fi
echo "check-install-list: every build finds only what the install list installs"
