#!/usr/bin/env bash
# The real quorvel.exe under Wine on a virtual X server, driven as a user would: both paths typed (Windows
# paths, through Wine's drive Z:), "Convert" clicked. Checks both output files against quorvel-cli.exe's for
# the same image, the settings file in %APPDATA%\Quorvel\ of the Wine prefix (no quorvel.ini beside the
# program), the error box of a missing image (under the application's title), that a conversion hides the
# results of the one before, and an output named in the Save As dialog; keeps a screenshot of the window
# after the first conversion.
#
#   xvfb-run -a window_end_to_end_win32.sh WINDOWS_BUILD_DIR SAMPLE_IMAGE SCREENSHOT.png
#
# Every Wine command runs in a Wine prefix of its own, made afresh, and is killed after a while: a Wine that
# hangs must not hold the suite.
set -euo pipefail
build=$1 sample=$2 screenshot=$3

work=$(mktemp -d)
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
# Wine asks for neither Mono nor Gecko, which the program needs not.
export WINEDLLOVERRIDES="mscoree=;mshtml="
cleanup() {
  # The prefix's own server, and with it every program of the prefix.
  [[ -d "$WINEPREFIX" ]] && timeout -s KILL 30 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=end_to_end_steps.sh
source "$(dirname "$0")/end_to_end_steps.sh"

# A path of this machine as Windows programs under Wine name it: on drive Z:, with "\".
windows_path() {
  local path=${1//\//\\}
  echo "Z:$path"
}

# The prefix and its server, first, so that no program waits for them.
timeout -s KILL 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || fail "Wine cannot make a prefix"

mkdir "$work/program" "$work/maps" "$work/expected"
cp "$build/quorvel.exe" "$build/quorvel-cli.exe" "$work/program/"
cp "$sample" "$work/maps/ndvi.img"
# A first start converts in the standard form (the check box is ticked until the user unticks it).
timeout -s KILL 60 wine "$work/program/quorvel-cli.exe" convert "$(windows_path "$work/maps/ndvi.img")" \
  "$(windows_path "$work/expected/ndvi.BIL")" </dev/null >/dev/null 2>&1 ||
  fail "quorvel-cli.exe cannot convert $sample"

timeout -s KILL 120 wine "$work/program/quorvel.exe" </dev/null >"$work/wine.log" 2>&1 &
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Windisp image to BIL converter$' | head -n 1)
[[ -n "$wid" ]] || fail "no window"
appdata=$(find "$WINEPREFIX/drive_c/users" -maxdepth 3 -type d -path '*/AppData/Roaming')
[[ -d "$appdata" ]] || fail "the prefix has no %APPDATA%"
[[ ! -e "$appdata/Quorvel" ]] || fail "the settings folder exists before the first conversion"

# Wine's X window of a top-level window is its client area: the controls' designed places (96 dpi) are its
# coordinates. Edit1 at (120, 16) and Edit2 at (120, 48), 369 x 21; Button3 at (16, 80), 75 x 25.
type_into() {  # type_into Y TEXT: the edit box at height Y gets TEXT in place of what it held
  xdotool mousemove --window "$wid" 300 "$1" click 1
  xdotool key --delay 20 End shift+Home
  xdotool type --delay 5 "$2"
}
click_convert() {
  xdotool mousemove --window "$wid" 50 92 click 1
}
# The result texts are drawn once the conversion is over: Label6 at (16, 120) gets dark pixels.
label6_darkest() {
  import -window "$wid" "$work/shot.png" 2>/dev/null &&
    convert "$work/shot.png" -crop 150x13+16+120 -colorspace gray -format '%[fx:int(255*minima)]' info:
}
result_shown() {
  local darkest
  darkest=$(label6_darkest) && ((darkest < 100))
}
result_hidden() {
  local darkest
  darkest=$(label6_darkest) && ((darkest > 200))
}

type_into 26 "$(windows_path "$work/maps/ndvi.img")"
type_into 58 "$(windows_path "$work/maps/ndvi.BIL")"
click_convert
wait_for result_shown || fail "the window shows no result"
cp "$work/shot.png" "$screenshot"

cmp "$work/expected/ndvi.hdr" "$work/maps/ndvi.hdr" || fail "the .hdr differs from quorvel-cli.exe's"
cmp "$work/expected/ndvi.bil" "$work/maps/ndvi.bil" || fail "the .bil differs from quorvel-cli.exe's"
cmp "$work/expected/ndvi.prj" "$work/maps/ndvi.prj" || fail "the .prj differs from quorvel-cli.exe's"
ini=$appdata/Quorvel/quorvel.ini
expected_ini=$(printf '[files]\ninput=%s\noutput=%s' "$(windows_path "$work/maps/ndvi.img")" \
  "$(windows_path "$work/maps/ndvi.BIL")")
[[ -f "$ini" ]] || fail "no settings file in %APPDATA%\\Quorvel"
[[ "$(tr -d '\r' <"$ini")" == "$expected_ini" ]] || fail "settings file: $(cat "$ini")"
[[ ! -e "$work/program/quorvel.ini" ]] || fail "a settings file beside the program"

# A missing image: an error box under the application's title ("Quorvel", from quorvel.exe); once it is
# closed (it may cover them before), the results of the conversion before are seen to be gone.
type_into 26 "$(windows_path "$work/maps/missing.img")"
click_convert
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvel$' | head -n 1)
[[ -n "$box" ]] || fail "no error box for a missing image"
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box"
xdotool key Return
box_gone() { ! xdotool search --onlyvisible --name '^Quorvel$' >/dev/null; }
wait_for box_gone || fail "the error box does not close"
wait_for result_hidden || fail "the results of the conversion before are still shown"
[[ ! -e "$work/maps/missing.hdr" ]] || fail "a failed conversion left a header"
# The window goes on, and the paths of the failed conversion are stored.
xdotool search --onlyvisible --name '^Windisp image to BIL converter$' >/dev/null || fail "the window is gone"
[[ "$(tr -d '\r' <"$ini")" == "$(printf '[files]\ninput=%s\noutput=%s' \
  "$(windows_path "$work/maps/missing.img")" "$(windows_path "$work/maps/ndvi.BIL")")" ]] ||
  fail "settings file after the failure: $(cat "$ini")"

# The output chosen in the Save As dialog, which opens in the folder of the path in Edit2 (maps): a name typed
# there without a folder or an extension gets that folder and the chosen filter's extension (BIL files:
# ".BIL") in Edit2, and the conversion names its files after it.
type_into 26 "$(windows_path "$work/maps/ndvi.img")"
xdotool mousemove --window "$wid" 512 58 click 1
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Save As$' | head -n 1)
[[ -n "$dialog" ]] || fail "no Save As dialog"
xdotool type --delay 5 "chosen"
xdotool key Return
dialog_gone() { ! xdotool search --onlyvisible --name '^Save As$' >/dev/null; }
wait_for dialog_gone || fail "the Save As dialog does not close"
click_convert
wait_for result_shown || fail "the window shows no result for the file chosen in the dialog"
cmp "$work/expected/ndvi.bil" "$work/maps/chosen.bil" || fail "the file chosen in the dialog got no .bil"
[[ "$(tr -d '\r' <"$ini")" == "$(printf '[files]\ninput=%s\noutput=%s' \
  "$(windows_path "$work/maps/ndvi.img")" "$(windows_path "$work/maps/chosen.BIL")")" ]] ||
  fail "settings file after the dialog: $(cat "$ini")"
echo "quorvel.exe converted $sample under Wine; screenshot in $screenshot"
