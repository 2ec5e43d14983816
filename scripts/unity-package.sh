#!/usr/bin/env bash
# Builds the Unity package from the C# binding, bindings/unity/ (its
# manifest, assembly definition and sample) and the two Windows DLLs:
#
#   scripts/unity-package.sh OUTPUT_FOLDER X86_DLL X64_DLL
#
# writes OUTPUT_FOLDER/org.dscapture.capture-VERSION.tgz, a tarball for the
# Package Manager's "Add package from tarball", VERSION from the VERSION
# file. Unity ignores, in an installed package, every asset without a
# .meta file; each one is written here, its GUID made from the asset's
# path alone, so that a project's references to the package's assets
# (the sample's script, the plug-ins) hold from one version to the next.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 3 ]; then
    echo "usage: $0 OUTPUT_FOLDER X86_DLL X64_DLL" >&2
    exit 2
fi
output=$(mkdir -p "$1" && cd "$1" && pwd)
x86_dll=$2
x64_dll=$3
version=$(head -n 1 "$root/VERSION")
name=$(sed -n 's/^  "name": "\(.*\)",$/\1/p' "$root/bindings/unity/package.json")

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-unity.XXXXXX")
trap 'rm -rf "$work"' EXIT
package=$work/package

mkdir -p "$package/Runtime/Plugins/x86" "$package/Runtime/Plugins/x86_64" "$package/Documentation~"
sed "s/@VERSION@/$version/" "$root/bindings/unity/package.json" >"$package/package.json"
cp "$root/LICENSE" "$package/LICENSE.md"
cp "$root/docs/unity.md" "$package/Documentation~/dscapture.md"
cp "$root/bindings/unity/Runtime/DsCapture.asmdef" "$root/bindings/csharp/DsCapture.cs" "$package/Runtime/"
cp -r "$root/bindings/unity/Samples~" "$package/"
cp "$x86_dll" "$package/Runtime/Plugins/x86/dscapture.dll"
cp "$x64_dll" "$package/Runtime/Plugins/x86_64/dscapture.dll"

guid() {
    printf '%s' "$name/$1" | md5sum | cut -c 1-32
}

# The importer settings every kind of asset here takes, as Unity writes them.
common_tail() {
    cat <<EOF
  userData: 
  assetBundleName: 
  assetBundleVariant: 
EOF
}

folder_meta() {
    printf 'fileFormatVersion: 2\nguid: %s\nfolderAsset: yes\nDefaultImporter:\n  externalObjects: {}\n' "$1"
    common_tail
}

importer_meta() {
    printf 'fileFormatVersion: 2\nguid: %s\n%s:\n  externalObjects: {}\n' "$1" "$2"
    common_tail
}

script_meta() {
    printf 'fileFormatVersion: 2\nguid: %s\nMonoImporter:\n  externalObjects: {}\n' "$1"
    cat <<EOF
  serializedVersion: 2
  defaultReferences: []
  executionOrder: 0
  icon: {instanceID: 0}
EOF
    common_tail
}

# One platform of a plug-in's settings: the platform, its name, whether the
# DLL is used there, then its settings as "key: value" lines.
plugin_platform() {
    local platform=$1 target=$2 enabled=$3
    shift 3
    printf '  - first:\n      %s: %s\n    second:\n      enabled: %d\n      settings:' \
        "$platform" "$target" "$enabled"
    if [ $# -eq 0 ]; then
        printf ' {}\n'
        return
    fi
    printf '\n'
    printf '        %s\n' "$@"
}

# A Windows DLL of one CPU: for the players of that CPU, and for the
# editor when the editor runs on it (the editor is 64-bit only).
plugin_meta() {
    local guid=$1 cpu=$2 exclude_win=1 exclude_win64=1 exclude_editor=1 win=0 win64=0 editor=0
    if [ "$cpu" = x86 ]; then
        exclude_win=0 win=1
    else
        exclude_win64=0 exclude_editor=0 win64=1 editor=1
    fi
    printf 'fileFormatVersion: 2\nguid: %s\nPluginImporter:\n  externalObjects: {}\n' "$guid"
    cat <<EOF
  serializedVersion: 2
  iconMap: {}
  executionOrder: {}
  defineConstraints: []
  isPreloaded: 0
  isOverridable: 0
  isExplicitlyReferenced: 0
  validateReferences: 1
  platformData:
EOF
    plugin_platform "" Any 0 "Exclude Editor: $exclude_editor" "Exclude Linux64: 1" \
        "Exclude OSXUniversal: 1" "Exclude Win: $exclude_win" "Exclude Win64: $exclude_win64"
    plugin_platform Any "" 0
    plugin_platform Editor Editor "$editor" "CPU: $([ "$editor" = 1 ] && echo x86_64 || echo AnyCPU)" \
        "DefaultValueInitialized: true" "OS: Windows"
    plugin_platform Standalone Linux64 0 "CPU: None"
    plugin_platform Standalone OSXUniversal 0 "CPU: None"
    plugin_platform Standalone Win "$win" "CPU: $([ "$win" = 1 ] && echo x86 || echo None)"
    plugin_platform Standalone Win64 "$win64" "CPU: $([ "$win64" = 1 ] && echo x86_64 || echo None)"
    common_tail
}

# Every file and folder but those Unity skips (names ending in ~ and what
# they hold).
(cd "$package" && find . -mindepth 1 \( -name '*~' -prune \) -o -print | sed 's|^\./||' | sort) |
while read -r path; do
    id=$(guid "$path")
    case "$path" in
        package.json) importer_meta "$id" PackageManifestImporter ;;
        *.asmdef) importer_meta "$id" AssemblyDefinitionImporter ;;
        *.cs) script_meta "$id" ;;
        *.md) importer_meta "$id" TextScriptImporter ;;
        */x86/dscapture.dll) plugin_meta "$id" x86 ;;
        */x86_64/dscapture.dll) plugin_meta "$id" x86_64 ;;
        *) [ -d "$package/$path" ] || { echo "unity-package: no importer for $path" >&2; exit 1; }
           folder_meta "$id" ;;
    esac >"$package/$path.meta"
done

tarball=$output/$name-$version.tgz
(cd "$work" && tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cf - package) |
    gzip -n >"$tarball"
echo "unity-package: $tarball"
