#!/usr/bin/env bash
# The manual pages: groff and man read both without a warning, and quorvel-cli's page names every command
# and every option that `quorvel-cli --help` names, each option in the section of its command, and the
# program's version. The check itself is shown to fail on a page that lacks an option.
#
#   manual_page_test.sh QUORVEL_CLI MAN_FOLDER
set -euo pipefail
cli=$(realpath "$1")
folder="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for page in "$folder/quorvel-cli.1" "$folder/quorvel.1"; do
  [[ -s "$page" ]] || fail "$page is missing"
  groff -ww -z -man -Tutf8 "$page" 2>"$work/groff" || fail "groff cannot read $page"
  [[ ! -s "$work/groff" ]] || fail "groff warns on $page: $(cat "$work/groff")"
  MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>"$work/man" >/dev/null || fail "man cannot read $page"
  [[ ! -s "$work/man" ]] || fail "man warns on $page: $(cat "$work/man")"
done

"$cli" --help >"$work/help"
# The commands, in the order of the usage: the word after the program on each line of the synopsis.
mapfile -t commands < <(sed -n 's/^\(Usage:\| \+\) quorvel-cli \([a-z][a-z-]*\).*/\2/p' "$work/help" | awk '!seen[$0]++')
((${#commands[@]} > 0)) || fail "no command found in quorvel-cli --help"

# What the help says of COMMAND: its lines of the synopsis (with their continuations) and its block of
# options.
help_of() {
  awk -v command="$1" '
    /^Usage:|^       quorvel-cli/ { synopsis = ($0 ~ ("quorvel-cli " command "( |$)")) }
    /^$/ { synopsis = 0; block = 0 }
    synopsis { print; next }
    /^[^ ]/ { block = ($1 == command) }
    block { print }
  ' "$work/help"
}

# The options named in a text: --name, not a lone "--".
options_in() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }

# The page's text of one section (.SS NAME, or .SH NAME), its dashes and fonts plain.
section_of() {  # PAGE MACRO NAME
  awk -v macro="$2" -v name="$3" '
    /^\.S[HS] / { on = ($1 == macro && ($2 == name || $2 == "\"" name "\"")) ; next }
    on { print }
  ' "$1" | sed 's/\\-/-/g; s/\\f[BIRP]//g; s/\\ / /g'
}

# Every command and option of the help in PAGE: prints what is missing.
missing_in() {  # PAGE
  local page="$1" command option
  for command in "${commands[@]}"; do
    section_of "$page" .SS "$command" >"$work/section"
    if [[ ! -s "$work/section" ]]; then
      echo "the command $command has no section"
      continue
    fi
    while read -r option; do
      grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|$)" "$work/section" || echo "$command: $option"
    done < <(help_of "$command" | options_in)
  done
  section_of "$page" .SH OPTIONS >"$work/section"
  while read -r option; do
    grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|$)" "$work/section" || echo "program option $option"
  done < <(grep -E '^--[a-z]' "$work/help" | options_in)
}

page="$folder/quorvel-cli.1"
missing=$(missing_in "$page")
[[ -z "$missing" ]] || fail "the manual page lacks what quorvel-cli --help names: $missing"

version=$("$cli" --version | awk '{print $2}')
grep -q "^\.TH .*\"Quorvel $version\"" "$page" || fail "the page is not of version $version: $(grep '^\.TH' "$page")"

# The check finds an option that the page lacks: the last option of the first command that has one, taken
# out of the page wherever it stands.
for command in "${commands[@]}"; do
  option=$(help_of "$command" | options_in | tail -n 1)
  [[ -n "$option" ]] && break
done
[[ -n "$option" ]] || fail "no command of the help has an option"
grep -v -- "${option//-/\\\\-}\\b" "$page" >"$work/lacking.1" || true
missing=$(missing_in "$work/lacking.1")
[[ "$missing" == *"$command: $option"* ]] || fail "a page without $option of $command passed the check ($missing)"
echo "manual pages: ${#commands[@]} commands, every option of the help, no warning"
