# Sourced by the Wine test scripts: `wine_prefix <win32|win64> <bin dir>
# <cameras>` makes a Wine prefix of that architecture of its own, removed
# when the script exits, with quiet Wine settings and the named virtual
# cameras registered, and sets `wine` to the loader that runs the prefix's
# programs (and `wine_preload`, for the fake V4L2 camera).
#
# win32: a 32-bit prefix, run by the 32-bit loader (with wine64 installed
# beside it, on the 64-bit server: WoW64). win64: a 64-bit prefix, run by
# wine64, in which the 64-bit regsvr32 registers the 64-bit camera server.
# <cameras> is what the camera server's DllInstall takes ("1", "1,2",
# "yuy2", "preview", "independent", "webcam", "nv12webcam", "webcam,converter",
# "sdk", "mjpgwebcam,converter,mjpgdecoder"), or empty for a machine
# without cameras, or "v4l2" for the fake V4L2 camera alone
# (wine_v4l2_camera).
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
    case "$cameras" in
    "") ;;
    v4l2) wine_v4l2_camera "$bin/v4l2" ;;
    *) wine_register "$bin/vcamserver.dll" "$cameras" ;;
    esac
}

# `wine_v4l2_camera <dir>` readies the fake V4L2 camera of tests/wine/v4l2
# for the suite's own Wine processes: `wine_preload` is what their
# LD_PRELOAD takes (run-suite.sh sets it on the suite's command alone, so
# that nothing else the script runs loads the camera). Wine's own capture
# filter then finds a camera at /dev/video0; its log of what reached it is
# $FAKE_V4L2_LOG, inside the prefix. The dynamic loader expands $LIB for
# each process's architecture, so the 64-bit server and the 32-bit
# programs of a WoW64 prefix each load their own build.
wine_v4l2_camera() {
    local lib
    for lib in i386-linux-gnu x86_64-linux-gnu; do
        if [ ! -e "$1/lib/$lib/libv4l2.so.0" ]; then
            echo "no fake V4L2 camera at $1/lib/$lib" >&2
            return 1
        fi
    done
    # shellcheck disable=SC2016 # $LIB is the loader's, not the shell's
    wine_preload="$1/"'$LIB'"/libv4l2.so.0"
    export FAKE_V4L2_LOG=$WINEPREFIX/v4l2.log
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
