# Sourced by the Wine test scripts: `wine_prefix <win32|win64> <bin dir>
# <cameras>` makes a Wine prefix of that architecture of its own, removed
# when the script exits, with quiet Wine settings and the named virtual
# cameras registered, and sets `wine` to the loader that runs the prefix's
# programs.
#
# win32: a 32-bit prefix, run by the 32-bit loader (with wine64 installed
# beside it, on the 64-bit server: WoW64). win64: a 64-bit prefix, run by
# wine64, in which the 64-bit regsvr32 registers the 64-bit camera server.
# <cameras> is what the camera server's DllInstall takes ("1", "1,2",
# "yuy2", "preview", "independent", "webcam", "nv12webcam", "webcam,converter",
# "sdk"), or empty for a machine without cameras.
wine_prefix() {
    local arch=$1 bin=$2 cameras=$3
    case "$arch" in
    win32) wine=wine ;;
    win64)
        # Debian keeps the 64-bit loader out of PATH.
        wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
        export WINELOADER=$wine
        ;;
    *)
        echo "unknown Wine architecture '$arch'" >&2
        return 1
        ;;
    esac
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-wine.XXXXXX")
    export WINEPREFIX
    export WINEARCH=$arch
    export WINEDEBUG=-all
    # No Mono or Gecko installers on a fresh prefix, and no sound drivers.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
    trap wine_prefix_remove EXIT

    if ! "$wine" wineboot -i >/dev/null 2>&1; then
        echo "wineboot of a new $arch prefix failed" >&2
        return 1
    fi
    if [ -n "$cameras" ]; then
        wine_register "$bin/vcamserver.dll" "$cameras"
    fi
}

# `wine_register <camera server> <cameras>` registers the server's named
# cameras in the prefix. A 64-bit prefix takes both architectures' servers:
# its regsvr32 hands a 32-bit one to the 32-bit regsvr32, which registers
# it where 32-bit processes look.
wine_register() {
    local server
    if ! server=$("$wine" winepath -w "$1"); then
        echo "winepath could not name $1" >&2
        return 1
    fi
    if ! "$wine" regsvr32 /s /n "/i:$2" "$server"; then
        echo "registering cameras '$2' of $1 failed" >&2
        return 1
    fi
}

wine_prefix_remove() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
