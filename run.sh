#!/usr/bin/env bash
# Installs what is missing, builds the two programs and the decoder plug-ins, and starts the program
# with the given files and folders. The tests and benchmarks are ./test.sh's: this build has its
# own folder without them, so the two scripts never reconfigure or rebuild each other's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/build-run"
"$here/scripts/install-deps.sh" run
# Configured once; later builds rerun CMake by themselves when a CMakeLists.txt changes.
if [ ! -f "$build/build.ninja" ]; then
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
        "${launcher[@]}" >/dev/null
fi
# Ninja says "no work to do" when nothing changed; the program then starts without a word.
cmake --build "$build" -j "$(nproc)" --target quenby quenby-cli bassflac basspcm | { grep --line-buffered -v '^ninja: no work to do' || true; }
if [ -x "$build/bin/quenby" ]; then
    exec "$build/bin/quenby" "$@"
fi
exec "$build/bin/quenby-cli" "$@"
