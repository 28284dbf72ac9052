#!/usr/bin/env bash
# The real quorvel, installed into a fresh prefix and driven on a virtual X server as a user would: both paths
# typed, "Convert" clicked. Checks the installed files, both output files (against quorvel-cli's for the same
# image) and the settings file in the user's configuration folder (an install without a quorvel.ini beside the
# program), and keeps a screenshot of the window after the conversion.
#
#   xvfb-run -a window_end_to_end.sh BUILD_DIR SAMPLE_IMAGE SCREENSHOT.png
set -euo pipefail
build=$1 sample=$2 screenshot=$3

work=$(mktemp -d)
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=end_to_end_steps.sh
source "$(dirname "$0")/end_to_end_steps.sh"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/quorvel bin/quorvel-cli share/applications/quorvel.desktop share/icons/hicolor/256x256/apps/quorvel.png; do
  [[ -f "$prefix/$f" ]] || fail "not installed: $f"
done
desktop-file-validate "$prefix/share/applications/quorvel.desktop" || fail "the desktop entry is not valid"
[[ $(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/256x256/apps/quorvel.png") == "PNG 256x256" ]] ||
  fail "the icon is no 256x256 PNG"

mkdir "$work/maps" "$work/expected"
cp "$sample" "$work/maps/ndvi.img"
# A first start converts in the standard form (the check box is ticked until the user unticks it).
"$prefix/bin/quorvel-cli" convert "$work/maps/ndvi.img" "$work/expected/ndvi.BIL" >/dev/null

export XDG_CONFIG_HOME=$work/config
"$prefix/bin/quorvel" &
pid=$!
wid=$(timeout 30 xdotool search --sync --onlyvisible --name '^Windisp image to BIL converter$' | head -n 1)
[[ -n "$wid" ]] || fail "no window"
[[ ! -e "$work/config" ]] || fail "the settings folder exists before the first conversion"

# Edit1 at (120, 16) and Edit2 at (120, 48), 369 x 21; Button3 at (16, 80), 75 x 25.
xdotool mousemove --window "$wid" 300 26 click 1
xdotool type --delay 2 "$work/maps/ndvi.img"
xdotool mousemove --window "$wid" 300 58 click 1
xdotool type --delay 2 "$work/maps/ndvi.BIL"
xdotool mousemove --window "$wid" 50 92 click 1

# The result texts are drawn once the conversion is over: Label6 at (16, 120) gets dark pixels.
result_shown() {
  import -window "$wid" "$work/shot.png" 2>/dev/null &&
    (($(convert "$work/shot.png" -crop 150x13+16+120 -colorspace gray -format '%[fx:int(255*minima)]' info:) < 100))
}
wait_for result_shown || fail "the window shows no result"
cp "$work/shot.png" "$screenshot"
kill -0 "$pid" 2>/dev/null || fail "the window is gone"

cmp "$work/expected/ndvi.hdr" "$work/maps/ndvi.hdr" || fail "the .hdr differs from quorvel-cli's"
cmp "$work/expected/ndvi.bil" "$work/maps/ndvi.bil" || fail "the .bil differs from quorvel-cli's"
cmp "$work/expected/ndvi.prj" "$work/maps/ndvi.prj" || fail "the .prj differs from quorvel-cli's"
expected_ini=$(printf '[files]\ninput=%s\noutput=%s' "$work/maps/ndvi.img" "$work/maps/ndvi.BIL")
ini=$work/config/quorvel/quorvel.ini
[[ "$(cat "$ini")" == "$expected_ini" ]] || fail "settings file: $(cat "$ini")"
[[ ! -e "$prefix/bin/quorvel.ini" ]] || fail "a settings file beside the program"
echo "the window converted $sample; screenshot in $screenshot"
