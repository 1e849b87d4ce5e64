#!/usr/bin/env bash
# Installs what the tests need, checks the formatting, builds with warnings as errors, checks the
# names against CONTRIBUTING.md's rule, and runs the whole test suite; then the core and window
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer (the windows on the offscreen
# platform), and the concurrency tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test
./scripts/check-format.sh

jobs=$(nproc)
# Later runs on the same machine rebuild only what changed.
cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON "${cache[@]}"
cmake --build build -j "$jobs"
./scripts/check-names.sh build
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENBY_WERROR=ON -DQUENBY_SANITIZE=ON "${cache[@]}"
cmake --build build-asan -j "$jobs"
export UBSAN_OPTIONS=print_stacktrace=1
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -L core -j "$jobs")
# The desktop libraries under the windows keep caches for the life of the process, which the leak
# checker would report; the windows' own memory errors are still caught.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -LE 'core|e2e|install' -j "$jobs")

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON -DQUENBY_TSAN=ON -DQUENBY_CORE_ONLY=ON \
    "${cache[@]}"
cmake --build build-tsan -j "$jobs" --target concurrency_tests
(cd build-tsan && ctest --output-on-failure -L concurrency -j "$jobs")

# Windows: the core cross-built with MinGW-w64 and tested under Wine, and the Windows files that
# need Qt compiled against the Qt headers (tests/windows/). libFLAC and libmp3lame for Windows and
# the Wine prefix stay in build-windows/, so later runs reuse them.
JOBS=$jobs tests/windows/build-flac.sh build-windows/flac cmake/MinGW.cmake
JOBS=$jobs tests/windows/build-lame.sh build-windows/lame
cmake -S tests/windows -B build-windows/cross -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON -DQUENBY_FLAC_PREFIX="$PWD/build-windows/flac" \
      -DQUENBY_LAME_PREFIX="$PWD/build-windows/lame" \
      "${cache[@]}"
cmake --build build-windows/cross -j "$jobs"
(cd build-windows/cross && ctest --output-on-failure -j "$jobs")
