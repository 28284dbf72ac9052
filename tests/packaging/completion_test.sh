#!/usr/bin/env bash
# bash's completion of quorvel-cli, driven as bash drives it (COMP_WORDS and COMP_CWORD set, the function
# that `complete -p quorvel-cli` names called, COMPREPLY read) in a bash of its own: a table of cases for
# the values and the file names each argument takes, then every command and option of `quorvel-cli --help`,
# each option's choices as the program's own parser states them.
#
#   completion_test.sh COMPLETION QUORVEL_CLI
set -euo pipefail
completion=$(realpath "$1")
cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The files of the cases: images of any extension, CSV files in both cases, a cube, a report, folders, a
# name with a space and one starting with a dash.
mkdir -p "$work/files/sub" "$work/files/my dir" "$work/probe"
touch "$work/files/"{a.img,B.IMG,notes.csv,Dates.CSV,cube.nc,report.json,"with space.img",-odd.img}
cd "$work/files"

# The replies to a command line whose last word is the one at the cursor, sorted, one a line.
replies() {
  bash --norc --noprofile -c '
    source "$1" || exit 1
    shift
    function=$(complete -p quorvel-cli | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    [[ -n $function ]] || { echo "no completion function for quorvel-cli" >&2; exit 1; }
    COMP_WORDS=(quorvel-cli "$@")
    COMP_CWORD=$#
    "$function"
    printf "%s\n" "${COMPREPLY[@]}"
  ' completion "$completion" "$@" | sed '/^$/d' | LC_ALL=C sort
}

# DESCRIPTION, the expected replies separated by "|", then the words after the program.
expect() {
  local description="$1" wanted="$2" got
  shift 2
  got=$(replies "$@" | paste -sd '|')
  wanted=$(tr '|' '\n' <<<"$wanted" | sed '/^$/d' | LC_ALL=C sort | paste -sd '|')
  [[ "$got" == "$wanted" ]] || fail "$description: quorvel-cli $* gives [$got], not [$wanted]"
}

everything='-odd.img|B.IMG|Dates.CSV|a.img|cube.nc|my dir|notes.csv|report.json|sub|with space.img'
expect "an option's choices" 'physical|stored' convert --values ''
expect "the choices after =, split off as a word of its own" 'physical' convert --values = p
expect "the choices right after = split off" 'physical|stored' convert --values =
expect "the choices after = in the same word" '--values=physical' convert --values=p
expect "a cube's compressions, not a GeoTIFF's" 'deflate|none|zstd' stack --compress ''
expect "a GeoTIFF's compressions" 'deflate|lzw|none|zstd' convert --compress ''
expect "a cube to write: .nc files and folders" 'cube.nc|my dir|sub' stack --out ''
expect "a history to write: .csv files, in any case, and folders" 'Dates.CSV|my dir|notes.csv|sub' series --out ''
expect "a report: .csv and .json files" 'Dates.CSV|my dir|notes.csv|report.json|sub' convert --report ''
expect "the dates: a CSV file (or a pattern, which is typed)" 'Dates.CSV|my dir|notes.csv|sub' stack --dates ''
expect "an output folder: folders alone" 'my dir|sub' convert --out-dir ''
expect "the pictures' folder" 'my dir|sub' preview --out-dir ''
expect "images: every file and folder" "$everything" info ''
expect "a number: nothing to offer" '' convert --jobs ''
expect "a point: nothing to offer" '' series --at ''
expect "after an option's value, the images again" "$everything" convert --jobs 4 ''
expect "after a switch, the images again" "$everything" convert --legacy ''
expect "an option's value is not taken for a command" '--values' convert --out-dir info --va
expect "a name with a space, typed with a backslash" 'with space.img' info 'with\ '
expect "a name with a space, typed in quotes" 'with space.img' info '"with'
expect "a folder's name with a space" 'my dir' convert --out-dir 'my'
expect "after --, a dash begins a file's name" '-odd.img' convert -- -
expect "before --, a dash begins an option" '--out-dir' convert --ou
expect "each command offers its own options" '--out-dir|--range|--size' preview --
expect "the program's own options stand instead of a command" '--help|--version' -
expect "an unknown command offers nothing" '' frobnicate --

# Every command of the help at the start, and nothing else.
"$cli" --help >"$work/help"
mapfile -t commands < <(sed -n 's/^\(Usage:\| \+\) quorvel-cli \([a-z][a-z-]*\).*/\2/p' "$work/help" | awk '!seen[$0]++')
((${#commands[@]} > 0)) || fail "no command found in quorvel-cli --help"
expect "the commands of the help" "$(printf '%s|' "${commands[@]}")" ''

# Each command's options are those its part of the help names (its synopsis and its block of options),
# each known to the program's parser, each with the choices the parser states.
help_of() {
  awk -v command="$1" '
    /^Usage:|^       quorvel-cli/ { synopsis = ($0 ~ ("quorvel-cli " command "( |$)")) }
    /^$/ { synopsis = 0; block = 0 }
    synopsis { print; next }
    /^[^ ]/ { block = ($1 == command) }
    block { print }
  ' "$work/help"
}
checked=0
for command in "${commands[@]}"; do
  helped=$(help_of "$command" | grep -oE -- '--[a-z][a-z0-9-]*' | LC_ALL=C sort -u | paste -sd '|')
  expect "the options of $command, as its help names them" "$helped" "$command" --
  operands=$(replies "$command" '' | paste -sd '|')
  while read -r option; do
    said=$(cd "$work/probe" && "$cli" "$command" "$option=not-a-value" 2>&1 >/dev/null | head -n 1 || true)
    case "$said" in
      *"unknown option $option"*) fail "$command $option is offered but the program does not know it" ;;
      *"$option takes no value"*)
        expect "$command $option, a switch, is followed by the arguments" "$operands" "$command" "$option" '' ;;
    esac
    # A closed list: "quorvel-cli: --values takes stored or physical, not not-a-value".
    if [[ "$said" =~ ^quorvel-cli:\ $option\ takes\ ([a-z0-9-]+(, [a-z0-9-]+)*\ or\ [a-z0-9-]+),\ not\ not-a-value$ ]]; then
      choices=$(sed 's/, / /g; s/ or / /g' <<<"${BASH_REMATCH[1]}")
      expect "$command $option's choices, as the parser states them" "${choices// /|}" "$command" "$option" ''
    fi
    checked=$((checked + 1))
  done < <(replies "$command" --)
done
((checked > 0)) || fail "no option was checked"
echo "bash completion: ${#commands[@]} commands and their $checked options, as the help and the parser say"
