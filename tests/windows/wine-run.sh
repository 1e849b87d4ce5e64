#!/usr/bin/env bash
# Runs one Windows program under Wine, with a time limit: wine-run.sh PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX names the Wine prefix (the Windows build keeps it in its build folder); it is
# created on first use. Wine's own diagnostics are silenced.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Tests run in parallel: the first one creates the prefix while the others wait for it.
(
    flock 9
    if [ ! -f "$WINEPREFIX/.quenby-ready" ]; then
        mkdir -p "$WINEPREFIX"
        timeout 300 wineboot --init >/dev/null 2>&1
        timeout 120 wineserver --wait || true
        touch "$WINEPREFIX/.quenby-ready"
    fi
) 9>"$WINEPREFIX.lock"
exec timeout -k 10 "${QUENBY_WINE_TIMEOUT:-300}" wine "$@"
