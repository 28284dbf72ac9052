#!/usr/bin/env bash
# The Windows installer under Wine, as users install Quorvel, in a Wine prefix of its own:
# 1. for the user alone (/CurrentUser; Wine runs every program as administrator, which would install for every
#    user), silently, with the PATH entry, over a PATH of the user's own: the folder holds the zip's files,
#    byte for byte, and the uninstaller; the programs are stripped and carry their version and icon;
#    quorvel-cli.exe runs from the installed folder and converts the installed sample; the Start-menu entries
#    start quorvel.exe (its window opens and closes) and a command prompt in the user's folder that finds
#    quorvel-cli; the entry among the installed programs is under HKEY_CURRENT_USER; a new command prompt
#    finds quorvel-cli on the PATH. The silent uninstall, started as Windows starts it, leaves nothing of
#    Quorvel (files, shortcuts, registry, the PATH as it was) but the window's settings;
# 2. the same without a PATH of the user's own: the entry made is taken away again, value and all;
# 3. for every user (as administrator, the default under Wine), with the PATH entry on the machine's PATH,
#    installed again over itself without it (the earlier install is removed first), and uninstalled with
#    /RemoveSettings: nothing at all is left, the settings neither.
#
#   xvfb-run -a windows_installer_test.sh SETUP.exe PORTABLE.zip VERSION
#
# Every Wine command is killed after a while: a Wine that hangs must not hold the suite.
set -euo pipefail
setup=$1 zip=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all
# Wine asks for neither Mono nor Gecko, which the programs need not, and makes no menu entries of this
# machine for the shortcuts that the installer makes in the prefix.
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
keeper='' keeper_input=''
cleanup() {
  if [[ -n "$keeper_input" ]]; then kill "$keeper_input" 2>/dev/null || true; fi
  if [[ -d "$WINEPREFIX" ]]; then timeout -s KILL 30 wineserver -k 2>/dev/null || true; fi
  if [[ -n "$keeper" ]]; then wait "$keeper" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=../window/end_to_end_steps.sh
source "$here/../window/end_to_end_steps.sh"

# run SECONDS PROGRAM ARGUMENT...: a Windows program, its output (through a file, never a pipe: the prefix's
# services that a program starts keep its output open as long as they run) on standard output without CRs.
run() {
  local seconds=$1 status=0
  shift
  timeout -s KILL "$seconds" wine "$@" </dev/null >"$work/output" 2>&1 || status=$?
  tr -d '\r' <"$work/output"
  return "$status"
}
# The prefix's server and its services, started by a command prompt of the test's own (the keeper), whose
# output goes nowhere and which reads its input from a process that writes nothing and ends with the test
# (tail --pid): the server runs until the keeper's input ends. Left to itself, Wine's server ends as soon as
# its last program ends, and a program started in that moment was seen to hang until it was killed. Ready
# when the keeper has made its file, that is when the prefix is made and the server and services run.
boot() {
  rm -f "$work/keeper-ready"
  exec 8< <(exec tail -f --pid=$$ /dev/null)
  keeper_input=$!
  wine cmd /k "type nul >Z:${work//\//\\}\\keeper-ready" <&8 >/dev/null 2>&1 &
  keeper=$!
  exec 8<&-
  for _ in $(seq 600); do
    [[ -e "$work/keeper-ready" ]] && return 0
    kill -0 "$keeper" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}
# The keeper ended (its input ends, and the command prompt with it), then the prefix's server, so that every
# program it ran is over and the registry is saved to its files; then started again, as Windows starts
# again: what was to be removed at the next start (the uninstaller's copy of itself) is removed.
settle() {
  kill "$keeper_input"
  keeper_input=''
  for _ in $(seq 300); do
    kill -0 "$keeper" 2>/dev/null || break
    sleep 0.2
  done
  ! kill -0 "$keeper" 2>/dev/null || fail "the command prompt that keeps Wine's server running does not end"
  local status=0
  wait "$keeper" || status=$?
  keeper=''
  ((status == 0)) || fail "the command prompt that keeps Wine's server running ends with status $status"
  timeout -s KILL 60 wineserver -w || fail "Wine's programs do not end"
  boot || fail "Wine does not start again"
}
unix_path() {  # unix_path 'C:\FOLDER\FILE': where the prefix keeps it
  local path=${1#[Cc]:}
  echo "$WINEPREFIX/drive_c${path//\\//}"
}
value_in() {  # value_in NAME LISTING: the data of the value NAME in the listing of `reg query KEY`
  sed -n "s/^    $1    REG_[A-Z_]*    //p" <<<"$2"
}
reg_value() {  # reg_value KEY NAME: the value's data; fails when the value is missing
  local output
  output=$(run 30 reg query "$1" /v "$2") || return 1
  value_in "$2" "$output"
}
key_exists() { run 30 reg query "$1" >/dev/null; }

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
user_environment='HKCU\Environment'
machine_environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'

boot || fail "Wine cannot make a prefix"
folders=$(run 60 cmd /c set) || fail "cmd cannot list the environment"
folder_of() { sed -n "s/^$1=//p" <<<"$folders"; }
local_appdata=$(folder_of LOCALAPPDATA) appdata=$(folder_of APPDATA) profile=$(folder_of USERPROFILE)
program_files=$(folder_of ProgramFiles) program_data=$(folder_of ProgramData) temp=$(folder_of TEMP)
[[ -n "$local_appdata" && -n "$appdata" && -n "$profile" && -n "$program_files" && -n "$program_data" ]] ||
  fail "the prefix lacks its folders: $folders"
user_folder="$local_appdata\\Programs\\Quorvel"
user_menu="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvel"
machine_folder="$program_files\\Quorvel"
machine_menu="$program_data\\Microsoft\\Windows\\Start Menu\\Programs\\Quorvel"
settings=$(unix_path "$appdata\\Quorvel\\quorvel.ini")

# The portable zip's files, which the installer must put in place unchanged.
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
portable=$work/zip/quorvel-$version-win64
[[ -f "$portable/quorvel.exe" && -f "$portable/quorvel-cli.exe" ]] || fail "$zip holds no programs"

install() {  # install ARGUMENT...: the installer, silently
  local status=0
  run 120 "$setup" /S "$@" >/dev/null || status=$?
  ((status == 0)) || fail "the installer $* ends with status $status"
}
uninstall() {  # uninstall ROOT [ARGUMENT...]: as Windows does, the command of the entry's QuietUninstallString
  local command program status=0
  command=$(reg_value "$1\\$uninstall_key" QuietUninstallString) || fail "no QuietUninstallString under $1"
  [[ "$command" =~ ^\"([^\"]+)\"\ /S$ ]] || fail "QuietUninstallString: $command"
  program=${BASH_REMATCH[1]}
  # It copies itself to the temporary folder and starts the copy, which removes the folder: settle waits.
  run 120 "$program" /S "${@:2}" >/dev/null || status=$?
  ((status == 0)) || fail "the uninstaller ends with status $status"
  settle
}

check_installed() {  # check_installed FOLDER MENU ROOT OTHER_ROOT: what an install puts in place
  local folder=$1 menu=$2 root=$3 other=$4 unix_folder
  unix_folder=$(unix_path "$folder")
  [[ -f "$unix_folder/uninstall.exe" ]] || fail "no uninstall.exe in $folder"
  diff -r --exclude=uninstall.exe "$portable" "$unix_folder" >&2 ||
    fail "$folder differs from the zip's files"
  local entries
  entries=$(cd "$(unix_path "$menu")" && LC_ALL=C ls) || fail "no Start-menu folder $menu"
  [[ "$entries" == $'Quorvel command prompt.lnk\nQuorvel.lnk' ]] || fail "Start menu $menu holds: $entries"
  local entry status=0
  entry=$(run 30 reg query "$root\\$uninstall_key") || status=$?
  ((status == 0)) || fail "no uninstall entry under $root (reg: status $status, $entry; under $other:" \
    "$(run 30 reg query "$other\\$uninstall_key"); $folder holds: $(ls "$unix_folder"))"
  [[ "$(value_in DisplayName "$entry")" == Quorvel ]] || fail "DisplayName under $root: $entry"
  [[ "$(value_in DisplayVersion "$entry")" == "$version" ]] || fail "DisplayVersion under $root: $entry"
  [[ "$(value_in InstallLocation "$entry")" == "$folder" ]] || fail "InstallLocation under $root: $entry"
  [[ "$(value_in UninstallString "$entry")" == "\"$folder\\uninstall.exe\"" ]] ||
    fail "UninstallString under $root: $entry"
  ! key_exists "$other\\$uninstall_key" || fail "an uninstall entry under $other too"
  [[ "$(run 60 "$folder\\quorvel-cli.exe" --version)" == "quorvel-cli $version" ]] ||
    fail "the installed quorvel-cli.exe does not tell its version"
}

check_nothing_left() {  # check_nothing_left FOLDER MENU ROOT: the folder, shortcuts and entry gone
  [[ ! -e "$(unix_path "$1")" ]] || fail "the uninstall leaves $1: $(find "$(unix_path "$1")")"
  [[ ! -e "$(unix_path "$2")" ]] || fail "the uninstall leaves $2: $(find "$(unix_path "$2")")"
  ! key_exists "$3\\$uninstall_key" || fail "the uninstall leaves its entry under $3"
  # The uninstaller's copy of itself in the temporary folder is gone too, removed at the start after the
  # uninstall (its folder stays, empty).
  local left
  left=$(find "$(unix_path "$temp")" -type f 2>/dev/null)
  [[ -z "$left" ]] || fail "the uninstall leaves in %TEMP%: $left"
}

# The registry files name Quorvel exactly when something of it is installed: the check of everything else.
registry_mentions() { cat "$WINEPREFIX"/*.reg | grep -i -c quorvel || true; }

echo "== 1. for the user alone, with the PATH entry"
user_path='C:\Tools;%USERPROFILE%\bin'
run 30 reg add "$user_environment" /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null ||
  fail "cannot set the user's PATH"
install /CurrentUser /AddToPath
check_installed "$user_folder" "$user_menu" HKCU HKLM
environment=$(run 30 reg query "$user_environment" /v Path)
[[ "$(value_in Path "$environment")" == "$user_path;$user_folder" ]] || fail "the user's PATH: $environment"
grep -q '^    Path    REG_EXPAND_SZ    ' <<<"$environment" || fail "the user's PATH is no longer REG_EXPAND_SZ"
settle
mentions=$(registry_mentions)
((mentions > 0)) || fail "the registry files name no Quorvel after the install"
[[ ! -e "$(unix_path "$machine_folder")" ]] || fail "an install for the user alone wrote into $machine_folder"

# Both programs stripped, their debug information named, their version and icon kept.
for program in quorvel quorvel-cli; do
  installed=$(unix_path "$user_folder\\$program.exe")
  sections=$(x86_64-w64-mingw32-objdump -h "$installed")
  ! grep -q '\.debug_info' <<<"$sections" || fail "$program.exe is not stripped"
  grep -q '\.gnu_debuglink' <<<"$sections" || fail "$program.exe does not name its debug information"
  resources=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$installed")
  grep -q "VALUE \"FileVersion\", \"$version\"" <<<"$resources" || fail "$program.exe has no version resource"
  grep -q "VALUE \"OriginalFilename\", \"$program.exe\"" <<<"$resources" || fail "$program.exe's file name"
  grep -q 'Type: group icon' <<<"$resources" || fail "$program.exe has no icon"
done

# The sample converted from the installed folder, into a folder of the user's.
mkdir -p "$(unix_path "$profile\\maps")"
formula=$(run 60 "$user_folder\\quorvel-cli.exe" convert "$user_folder\\samples\\ndvi.img" "$profile\\maps\\ndvi.bil") ||
  fail "the installed quorvel-cli.exe cannot convert the installed sample: $formula"
[[ "$formula" == '([ndvi.bil] * 0.00390625) + -0.3203125' ]] || fail "the sample's formula: $formula"
for extension in hdr bil prj; do
  [[ -s "$(unix_path "$profile\\maps\\ndvi.$extension")" ]] || fail "the conversion wrote no .$extension"
done
rm -r "$(unix_path "$profile\\maps")"

# The window's shortcut starts the installed quorvel.exe: its window opens, and Alt+F4 closes it.
shortcut() { python3 "$here/read_shortcut.py" "$(unix_path "$1")" | sed -n "s/^$2=//p"; }
window=$(shortcut "$user_menu\\Quorvel.lnk" target)
[[ "$window" == "$user_folder\\quorvel.exe" ]] || fail "the window's shortcut starts $window"
timeout -s KILL 120 wine "$window" </dev/null >/dev/null 2>&1 &
window_run=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Windisp image to BIL converter$' | head -n 1)
[[ -n "$wid" ]] || fail "the installed quorvel.exe shows no window"
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key alt+F4
wait "$window_run" || fail "the installed quorvel.exe ends with status $?"

# The command prompt's shortcut, run as Windows runs it (its program with its arguments, in a console whose
# input the test types): quorvel-cli answers in the user's own folder.
prompt_program=$(shortcut "$user_menu\\Quorvel command prompt.lnk" target)
prompt_arguments=$(shortcut "$user_menu\\Quorvel command prompt.lnk" arguments)
[[ "$prompt_program" =~ \\cmd\.exe$ ]] || fail "the command prompt's shortcut starts $prompt_program"
printf '@"%s" %s\r\n' "$prompt_program" "$prompt_arguments" >"$work/prompt.cmd"
printf 'cd\r\nexit\r\n' >"$work/typed"
timeout -s KILL 60 wine cmd /c "Z:${work//\//\\}\\prompt.cmd" <"$work/typed" >"$work/prompt" 2>&1 ||
  fail "the command prompt fails: $(cat "$work/prompt")"
prompt=$(tr -d '\r' <"$work/prompt")
grep -Fqx "quorvel-cli $version" <<<"$prompt" || fail "the command prompt finds no quorvel-cli: $prompt"
grep -Fqx "$profile>$profile" <<<"$prompt" || fail "the command prompt does not start in $profile: $prompt"

# Any new command prompt finds quorvel-cli on the user's PATH.
[[ "$(cd "$work" && run 60 cmd /c quorvel-cli.exe --version)" == "quorvel-cli $version" ]] ||
  fail "a command prompt finds no quorvel-cli on the PATH"

# The window's settings (it writes them at its first conversion) are the user's, and stay.
mkdir -p "$(dirname "$settings")"
printf '[files]\r\ninput=C:\\maps\\ndvi.img\r\noutput=C:\\maps\\ndvi.BIL\r\n' >"$settings"
cp "$settings" "$work/settings.ini"
uninstall HKCU
check_nothing_left "$user_folder" "$user_menu" HKCU
[[ "$(reg_value "$user_environment" Path)" == "$user_path" ]] ||
  fail "the user's PATH after the uninstall: $(reg_value "$user_environment" Path)"
cmp "$work/settings.ini" "$settings" || fail "the uninstall did not keep the settings"
left=$(find "$WINEPREFIX/drive_c" -iname '*quorvel*')
[[ "$left" == "$(dirname "$settings")"$'\n'"$settings" ]] || fail "the uninstall leaves: $left"
mentions=$(registry_mentions)
((mentions == 0)) || fail "the registry still names Quorvel: $(grep -i quorvel "$WINEPREFIX"/*.reg)"

echo "== 2. for the user alone, with the PATH entry, where the user has no PATH of their own"
run 30 reg delete "$user_environment" /v Path /f >/dev/null || fail "cannot remove the user's PATH"
install /CurrentUser /AddToPath
[[ "$(reg_value "$user_environment" Path)" == "$user_folder" ]] ||
  fail "the user's new PATH: $(reg_value "$user_environment" Path)"
uninstall HKCU
! reg_value "$user_environment" Path >/dev/null || fail "the uninstall leaves the PATH it made"
check_nothing_left "$user_folder" "$user_menu" HKCU

echo "== 3. for every user, with the PATH entry; again over it without; uninstalled with the settings"
machine_path=$(reg_value "$machine_environment" Path) || fail "the prefix has no PATH"
install /AddToPath
check_installed "$machine_folder" "$machine_menu" HKLM HKCU
[[ "$(reg_value "$machine_environment" Path)" == "$machine_path;$machine_folder" ]] ||
  fail "the machine's PATH: $(reg_value "$machine_environment" Path)"
! reg_value "$user_environment" Path >/dev/null || fail "an install for every user changed the user's PATH"
install
check_installed "$machine_folder" "$machine_menu" HKLM HKCU
[[ "$(reg_value "$machine_environment" Path)" == "$machine_path" ]] ||
  fail "installed again without the PATH entry, the machine's PATH: $(reg_value "$machine_environment" Path)"
uninstall HKLM /RemoveSettings
check_nothing_left "$machine_folder" "$machine_menu" HKLM
[[ "$(reg_value "$machine_environment" Path)" == "$machine_path" ]] ||
  fail "the machine's PATH after the uninstall: $(reg_value "$machine_environment" Path)"
left=$(find "$WINEPREFIX/drive_c" -iname '*quorvel*')
[[ -z "$left" ]] || fail "the uninstall with /RemoveSettings leaves: $left"
mentions=$(registry_mentions)
((mentions == 0)) || fail "the registry still names Quorvel: $(grep -i quorvel "$WINEPREFIX"/*.reg)"
echo "quorvel-$version-win64-setup.exe installs, runs and uninstalls under Wine, for the user and for every user"
