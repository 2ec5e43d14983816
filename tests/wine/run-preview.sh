#!/usr/bin/env bash
# Runs the preview sample under Wine on the X display of xvfb-run, with one
# virtual camera registered, and checks that its window shows the camera's
# picture: the sample starts at 320x240 and 15 fps, switches to 640x480 and
# 5 fps through its size and rate lists and moves the brightness slider to
# 2000, stops with a frame on screen and saves that frame; a screenshot of
# the window's picture area must equal it pixel for pixel, the rate it
# shows must be the new one's, and the frame must show the brightness.
#
#   xvfb-run -a -s "-screen 0 1024x768x24" run-preview.sh <win32|win64> <bin dir>
set -euo pipefail
arch=$1
bin=$2

source "$(dirname "$0")/wine-prefix.sh"
wine_prefix "$arch" "$bin" 1
work=$WINEPREFIX/preview
mkdir -p "$work"
fail() {
    echo "preview: $*" >&2
    exit 1
}

cd "$bin"
"$wine" preview.exe --device 0 --size 320x240 --fps 15 --frames 10 --then-size 640x480 --then-fps 5 \
    --then-control 0=2000 \
    --snapshot "$("$wine" winepath -w "$work/shown.bmp")" \
    --report "$("$wine" winepath -w "$work/report.txt")" \
    --quit-file "$("$wine" winepath -w "$work/quit")" &
program=$!

# The report comes once the sample has stopped with a frame on screen.
for _ in $(seq 600); do
    [ -s "$work/report.txt" ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/report.txt" ] || fail "no report from the sample"
# A Windows text file.
tr -d '\r' <"$work/report.txt" >"$work/report"
cat "$work/report"
read -r _ x y width height < <(grep '^picture ' "$work/report")
[ "$width" = 640 ] && [ "$height" = 480 ] || fail "the picture is ${width}x$height, not 640x480"
grep -qx 'sizes 320x240 640x480' "$work/report" || fail "not both sizes were shown"
grep -qx 'snapshot saved' "$work/report" || fail "the frame was not saved"
rate=$(sed -n 's/^rate //p' "$work/report")
# Measured over a whole second at the new rate: a 5 fps camera cannot
# deliver the 15 of before (a slow machine only lowers it).
awk -v rate="$rate" 'BEGIN { exit !(rate > 0 && rate <= 8) }' ||
    fail "the rate shown, $rate fps, is not the 5 fps chosen"

# Camera 1 has eleven controls, each with its slider; the brightness slider
# reached the camera.
grep -qx 'sliders 11' "$work/report" || fail "not a slider for each of the camera's controls"
grep -qx 'control 0 2000' "$work/report" || fail "the brightness slider did not reach the camera"

# The saved frame is the camera's picture: colour bars across its top,
# blue (0, 0, 191) at the right, yellow (191, 191, 0) left of the middle
# (the moving bar covers at most one of the two), each lifted by the
# brightness: 2000 of the camera's -10000 to 10000 is 25 of 255 levels.
colour() {
    convert "$work/shown.bmp" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
blue=$(colour 594 100)
yellow=$(colour 137 100)
[ "$blue" = "25,25,216" ] || [ "$yellow" = "216,216,25" ] ||
    fail "the saved frame shows no colour bars (blue bar $blue, yellow bar $yellow)"

# The window's surface reaches the X server shortly after the paint.
differing=unknown
for _ in $(seq 50); do
    import -window root "$work/screen.png"
    convert "$work/screen.png" -crop "${width}x${height}+${x}+${y}" +repage "$work/picture.png"
    differing=$(compare -metric AE "$work/shown.bmp" "$work/picture.png" null: 2>&1 || true)
    [ "$differing" = 0 ] && break
    sleep 0.2
done
[ "$differing" = 0 ] || fail "the window differs from the received frame in $differing pixels"
echo "preview: the window shows the received 640x480 frame"

touch "$work/quit"
status=0
wait "$program" || status=$?
wineserver -w || true
[ "$status" -eq 0 ] || fail "the sample ended with $status"
