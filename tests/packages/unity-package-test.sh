#!/usr/bin/env bash
# Builds the Unity package from two Windows builds and checks it as the
# Package Manager and the editor would read it: the manifest and the
# assembly definition, a .meta file for every asset and none without one,
# GUIDs unique, the same in a second build and the same as released, each DLL of the CPU its
# folder and its plug-in settings name, the binding as the repository has
# it, and the package's scripts compiling against the engine stand-in.
#
#   tests/packages/unity-package-test.sh WIN32_BIN WIN64_BIN
#
# WIN32_BIN and WIN64_BIN hold each build's dscapture.dll.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
x86_dll=$1/dscapture.dll
x64_dll=$2/dscapture.dll
version=$(head -n 1 "$root/VERSION")

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-unity-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$root/tests/packages/checks.sh"

"$root/scripts/unity-package.sh" "$work/first" "$x86_dll" "$x64_dll" >/dev/null
"$root/scripts/unity-package.sh" "$work/second" "$x86_dll" "$x64_dll" >/dev/null
tarball=$(echo "$work"/first/*.tgz)
check "one tarball named after the package and VERSION" \
    test "$(basename "$tarball")" = "org.dscapture.capture-$version.tgz"
check "a second build gives the same tarball" cmp "$tarball" "$work/second/$(basename "$tarball")"
tar -xzf "$tarball" -C "$work"
package=$work/package

# The manifest.
manifest=$package/package.json
check "package.json is JSON" jq -e . "$manifest"
check "its name is in reverse-domain form" \
    jq -e '.name | test("^[a-z0-9-]+(\\.[a-z0-9-]+){2,}$")' "$manifest"
check "its version is VERSION" jq -e --arg v "$version" '.version == $v' "$manifest"
check "it names a display name and the oldest Unity it needs" \
    jq -e '(.displayName | length > 0) and (.unity | test("^[0-9]{4}\\.[0-9]+$"))' "$manifest"
for sample in $(jq -r '.samples[].path' "$manifest"); do
    check "its sample $sample is in the package" test -f "$package/$sample/DsCaptureTexture.cs"
done

# The assembly definition: every platform compiles it, since the binding
# itself stands in for the library off Windows.
asmdef=$package/Runtime/DsCapture.asmdef
check "the assembly definition is JSON" jq -e . "$asmdef"
check "it is the DsCapture assembly, for every platform" \
    jq -e '.name == "DsCapture" and .includePlatforms == [] and .excludePlatforms == []' "$asmdef"
check "it may use the engine (the AOT attribute is the engine's)" jq -e '.noEngineReferences == false' "$asmdef"
check "the binding is the repository's" cmp "$package/Runtime/DsCapture.cs" "$root/bindings/csharp/DsCapture.cs"

# Meta files: one for each asset outside the folders Unity skips, and
# only for those.
assets=$(cd "$package" && find . -mindepth 1 \( -name '*~' -prune \) -o ! -name '*.meta' -print | sort)
metas=$(cd "$package" && find . -mindepth 1 \( -name '*~' -prune \) -o -name '*.meta' -print | sed 's/\.meta$//' | sort)
check "every asset has a .meta file, and every .meta file an asset" test "$assets" = "$metas"
guids=$(cd "$package" && find . -name '*.meta' -exec sed -n 's/^guid: //p' {} + | sort)
check "every .meta file has one GUID of 32 hex digits" \
    test "$(grep -c -E '^[0-9a-f]{32}$' <<<"$guids")" = "$(wc -l <<<"$metas")"
check "the GUIDs are unique" test -z "$(uniq -d <<<"$guids")"
released=$(grep -v '^#' "$root/tests/packages/unity-guids.txt")
built=$(cd "$package" && find . -name '*.meta' | sed 's|^\./||' | sort | while read -r meta; do
    echo "${meta%.meta} $(sed -n 's/^guid: //p' "$meta")"
done)
check "every asset keeps the GUID it was released with (tests/packages/unity-guids.txt)" \
    test "$built" = "$released"

# Each plug-in: the DLL's CPU, and the platforms its settings enable.
# Prints "platform:target:enabled:CPU" for each platform of a .meta file.
enabled_platforms() {
    awk '/^  - first:/ { getline; sub(/^ +/, ""); platform = $0 }
         /^      enabled:/ { enabled = $2 }
         /^        CPU:/ { print platform ":" enabled ":" $2 }' "$1" | tr -d ' '
}
plugins=$package/Runtime/Plugins
check "the x86 folder holds the 32-bit DLL" bash -c "objdump -f '$plugins/x86/dscapture.dll' | grep -q 'pei-i386'"
check "the x86_64 folder holds the 64-bit DLL" \
    bash -c "objdump -f '$plugins/x86_64/dscapture.dll' | grep -q 'pei-x86-64'"
check "the 32-bit DLL is for 32-bit Windows players alone" test \
    "$(enabled_platforms "$plugins/x86/dscapture.dll.meta" | grep ':1:')" = "Standalone:Win:1:x86"
check "the 64-bit DLL is for the editor on Windows and 64-bit Windows players" test \
    "$(enabled_platforms "$plugins/x86_64/dscapture.dll.meta" | grep ':1:' | tr '\n' ' ')" \
    = "Editor:Editor:1:x86_64 Standalone:Win64:1:x86_64 "
check "the editor takes the 64-bit DLL on Windows" \
    grep -q '^        OS: Windows$' "$plugins/x86_64/dscapture.dll.meta"

# The package's scripts as the editor compiles them, on Windows and off it.
mcs -nologo -warnaserror -target:library -out:"$work/UnityEngine.dll" "$root/tests/csharp/UnityStandIn.cs"
for defines in UNITY_EDITOR,UNITY_EDITOR_WIN UNITY_EDITOR,UNITY_EDITOR_OSX UNITY_ANDROID; do
    check "the runtime and the sample compile with $defines" \
        mcs -nologo -warnaserror -target:library -r:"$work/UnityEngine.dll" \
            -define:UNITY_5_3_OR_NEWER,$defines -out:"$work/package-${defines//,/-}.dll" \
            "$package/Runtime/DsCapture.cs" "$package/Samples~/CameraTexture/DsCaptureTexture.cs"
done

checks_done unity-package-test
