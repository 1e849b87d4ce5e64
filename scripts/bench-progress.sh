#!/usr/bin/env bash
# Measures what the progress window costs a conversion (against the core conversion and against
# quenby-cli, on a 3-minute 44.1 kHz stereo FLAC) and how fast its Cancel button stops one.
# Usage: scripts/bench-progress.sh [RUNS]   (builds into build-bench/ first; runs under Xvfb with a
# private session bus)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-9}"
"$here/scripts/install-deps.sh" test
cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build "$here/build-bench" -j "$(nproc)" --target bench_progress quenby-cli bassflac >/dev/null
cd "$here/build-bench/bin"
dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    env QT_QPA_PLATFORM=xcb ./bench_progress "$runs"
