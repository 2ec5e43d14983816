#!/usr/bin/env bash
# Builds the NuGet package: the C# binding compiled with Mono's compiler
# as a library for .NET Framework 4.5 (which .NET Core and .NET 5 and
# later reference too), and each native library under the folder of its
# runtime identifier, where NuGet's conventions place native assets:
#
#   scripts/nuget-package.sh OUTPUT_FOLDER RID=LIBRARY...
#   scripts/nuget-package.sh release win-x86=x86/dscapture.dll win-x64=x64/dscapture.dll
#
# writes OUTPUT_FOLDER/DsCapture.VERSION.nupkg, VERSION from the VERSION
# file. The nuspec is bindings/nuget/DsCapture.nuspec.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
    echo "usage: $0 OUTPUT_FOLDER RID=LIBRARY..." >&2
    exit 2
fi
output=$(mkdir -p "$1" && cd "$1" && pwd)
shift
version=$(head -n 1 "$root/VERSION")

work=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-nuget.XXXXXX")
trap 'rm -rf "$work"' EXIT
package=$work/package
mkdir -p "$package/lib/net45" "$package/_rels"

for asset in "$@"; do
    rid=${asset%%=*}
    library=${asset#*=}
    mkdir -p "$package/runtimes/$rid/native"
    cp "$library" "$package/runtimes/$rid/native/"
done

cat >"$work/AssemblyInfo.cs" <<EOF
using System.Reflection;
[assembly: AssemblyTitle("DsCapture")]
[assembly: AssemblyVersion("$version.0")]
[assembly: AssemblyInformationalVersion("$version")]
EOF
# Public members without a documentation comment (CS1591) are the
# P/Invokes, whose names say what they are.
mcs -nologo -warnaserror -nowarn:1591 -target:library -optimize+ -deterministic \
    -doc:"$package/lib/net45/DsCapture.xml" -out:"$package/lib/net45/DsCapture.dll" \
    "$root/bindings/csharp/DsCapture.cs" "$work/AssemblyInfo.cs"

sed "s/@VERSION@/$version/" "$root/bindings/nuget/DsCapture.nuspec" >"$package/DsCapture.nuspec"
# The package is an Open Packaging Conventions zip: older NuGet clients
# find the nuspec through these two parts.
cat >"$package/[Content_Types].xml" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml" />
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="so" ContentType="application/octet" />
  <Default Extension="xml" ContentType="application/octet" />
</Types>
EOF
cat >"$package/_rels/.rels" <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/DsCapture.nuspec" Id="R0" />
</Relationships>
EOF

nupkg=$output/DsCapture.$version.nupkg
rm -f "$nupkg"
find "$package" -exec touch -h -d @315532800 {} +
(cd "$package" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -q -X -D "$nupkg" -@)
echo "nuget-package: $nupkg"
