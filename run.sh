#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program with the given files and folders.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" run
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j "$(nproc)"
if [ -x "$here/build/bin/quenby" ]; then
    exec "$here/build/bin/quenby" "$@"
fi
exec "$here/build/bin/quenby-cli" "$@"
