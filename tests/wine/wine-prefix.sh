# Sourced by the Wine test scripts: `wine_prefix <bin dir> <cameras>` makes
# a Wine prefix of its own, removed when the script exits, with quiet Wine
# settings and the named virtual cameras registered.
#
# <cameras> is what the camera server's DllInstall takes ("1", "1,2",
# "yuy2"), or empty for a machine without cameras.
wine_prefix() {
    local bin=$1 cameras=$2
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/dscapture-wine.XXXXXX")
    export WINEPREFIX
    export WINEARCH=win32
    export WINEDEBUG=-all
    # No Mono or Gecko installers on a fresh prefix, and no sound drivers.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv=d"
    trap wine_prefix_remove EXIT

    wineboot -i >/dev/null 2>&1
    if [ -n "$cameras" ]; then
        local server
        server=$(winepath -w "$bin/vcamserver.dll")
        if ! wine regsvr32 /s /n "/i:$cameras" "$server"; then
            echo "registering cameras '$cameras' failed" >&2
            return 1
        fi
    fi
}

wine_prefix_remove() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
