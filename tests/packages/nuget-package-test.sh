#!/usr/bin/env bash
# Builds the NuGet package from two Windows builds and checks it as NuGet
# and a client's runtime would read it: the nuspec, each DLL under the
# runtime identifier of its CPU, a managed assembly that references the
# .NET Framework alone and calls only functions that both DLLs export.
# Mono does not run under this Wine, so the client runs natively: a
# package of the same layout carries the library built for the simulated
# platform, and a C# client built against the unpacked assembly captures
# through the library loaded from the package's native folder.
#
#   tests/packages/nuget-package-test.sh WIN32_BIN WIN64_BIN NATIVE_BUILD
#
# WIN32_BIN and WIN64_BIN hold each Windows build's dscapture.dll,
# NATIVE_BUILD is the build folder of the simulated platform.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
x86_dll=$1/dscapture.dll
x64_dll=$2/dscapture.dll
native=$(cd "$3" && pwd)
version=$(head -n 1 "$root/VERSION")

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-nuget-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=checks.sh
source "$root/tests/packages/checks.sh"

"$root/scripts/nuget-package.sh" "$work/first" win-x86="$x86_dll" win-x64="$x64_dll" >/dev/null
"$root/scripts/nuget-package.sh" "$work/second" win-x86="$x86_dll" win-x64="$x64_dll" >/dev/null
nupkg=$work/first/DsCapture.$version.nupkg
check "the package is named after its id and VERSION" test -f "$nupkg"
check "a second build gives the same package" cmp "$nupkg" "$work/second/DsCapture.$version.nupkg"
mkdir "$work/unpacked"
(cd "$work/unpacked" && unzip -q "$nupkg")
package=$work/unpacked

# The nuspec.
nuspec=$package/DsCapture.nuspec
check "the nuspec sits at the package's root" test -f "$nuspec"
field() {
    sed -n "s|.*<$1[^>]*>\(.*\)</$1>.*|\1|p" "$nuspec"
}
check "its id is DsCapture" test "$(field id)" = DsCapture
check "its version is VERSION" test "$(field version)" = "$version"
check "its license is the MIT expression" grep -q '<license type="expression">MIT</license>' "$nuspec"
check "it has a description" test -n "$(field description)"
check "the nuspec and the packaging parts are well-formed XML" \
    bash -c "for f in '$nuspec' '$package/[Content_Types].xml' '$package/_rels/.rels'; do
                 xmllint --noout \"\$f\" || exit 1; done"

# The layout: the managed library, each DLL under its runtime identifier.
check "the assembly is under lib/net45" test -f "$package/lib/net45/DsCapture.dll"
check "runtimes/win-x86/native holds the 32-bit DLL" \
    bash -c "objdump -f '$package/runtimes/win-x86/native/dscapture.dll' | grep -q pei-i386"
check "runtimes/win-x64/native holds the 64-bit DLL" \
    bash -c "objdump -f '$package/runtimes/win-x64/native/dscapture.dll' | grep -q pei-x86-64"

# What the assembly needs: the framework, and the DLLs' exports.
mcs -nologo -warnaserror -out:"$work/NuGetAssemblyReport.exe" "$root/tests/packages/NuGetAssemblyReport.cs"
mono "$work/NuGetAssemblyReport.exe" "$package/lib/net45/DsCapture.dll" >"$work/report"
check "the assembly references only mscorlib 4.0.0.0" test "$(grep '^reference' "$work/report")" = \
    "reference mscorlib 4.0.0.0"
imports=$(sed -n 's/^import dscapture //p' "$work/report" | sort)
check "the assembly calls the library's functions" test "$(wc -l <<<"$imports")" -ge 9
for rid in win-x86 win-x64; do
    exports=$(objdump -p "$package/runtimes/$rid/native/dscapture.dll" |
        sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^.*\] //p' | sort)
    check "the $rid DLL exports every function the assembly calls" \
        test -z "$(comm -23 <(echo "$imports") <(echo "$exports"))"
done

# A client of the same layout, natively.
"$root/scripts/nuget-package.sh" "$work/native" linux-x64="$native/libdscapture.so" >/dev/null
mkdir -p "$work/native/unpacked" "$work/client"
(cd "$work/native/unpacked" && unzip -q "$work/native/DsCapture.$version.nupkg")
# As a restore and a build place the package's assets: the assembly
# beside the program, the native library in its runtime's folder.
cp "$work/native/unpacked/lib/net45/DsCapture.dll" "$work/client/"
mcs -nologo -warnaserror -r:"$work/client/DsCapture.dll" -out:"$work/client/NuGetClient.exe" \
    "$root/tests/packages/NuGetClient.cs"
if (cd "$work/client" &&
    LD_LIBRARY_PATH="$work/native/unpacked/runtimes/linux-x64/native" timeout 300 mono NuGetClient.exe \
        >"$work/client.log" 2>&1); then
    echo "ok   a client built against the package captures through its native library"
else
    cat "$work/client.log"
    echo "FAIL a client built against the package captures through its native library"
    failures=$((failures + 1))
fi

checks_done nuget-package-test
