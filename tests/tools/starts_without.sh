#!/usr/bin/env bash
# Fails when PROGRAM is linked, directly or through another library, to a library whose name starts with
# one of PREFIXES: those are loaded while the program runs, when a command first needs them.
#   starts_without.sh PROGRAM PREFIX...
set -euo pipefail
program=$1
shift
libraries=$(ldd "$program")
[[ -n "$libraries" ]] || { echo "ldd lists nothing for $program" >&2; exit 1; }
status=0
for prefix in "$@"; do
  if grep -E "^[[:space:]]*${prefix}[^[:space:]]*\.so" <<<"$libraries"; then
    echo "$program is linked to $prefix at start" >&2
    status=1
  fi
done
exit $status
