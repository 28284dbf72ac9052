#!/usr/bin/env bash
# Runs a Windows program that opens windows under Wine on the caller's X display (xvfb-run), in a Wine prefix
# made afresh for it: its server is started first, holding none of the caller's output, and ended with the
# run; the run is killed after QUORVEL_WINE_SECONDS (default 600), so a Wine that hangs holds no suite.
#   xvfb-run -a wine_window_run.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
work=$(mktemp -d)
# Wine asks for neither Mono nor Gecko, which the program needs not.
export WINEPREFIX=$work/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
trap 'timeout -s KILL 30 wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
status=0
timeout -s KILL 120 wine cmd /c exit </dev/null >/dev/null 2>&1 || status=$?
if ((status != 0)); then
  echo "wine_window_run: making the Wine prefix failed (status $status)" >&2
  exit 1
fi
timeout -s KILL "${QUORVEL_WINE_SECONDS:-600}" wine "$@"
