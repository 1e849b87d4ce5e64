#!/usr/bin/env bash
# Runs one Windows program under Wine, with a time limit: wine-run.sh PROGRAM.exe [ARGUMENTS...]
# WINEPREFIX names the Wine prefix (the Windows build keeps it in its build folder); it is
# created on first use. Wine's own diagnostics are silenced.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the Wine prefix}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 wineboot --init >/dev/null 2>&1
    timeout 120 wineserver --wait || true
fi
exec timeout -k 10 "${QUENBY_WINE_TIMEOUT:-300}" wine "$@"
