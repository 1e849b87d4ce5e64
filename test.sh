#!/usr/bin/env bash
# Installs what the tests need, builds with warnings as errors, and runs the whole test suite,
# then the core tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENBY_WERROR=ON -DQUENBY_SANITIZE=ON -DQUENBY_CORE_ONLY=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -L core -j "$jobs")

# Windows: the core cross-built with MinGW-w64 and tested under Wine, and the Windows files that
# need Qt compiled against the Qt headers (tests/windows/). libFLAC for Windows and the Wine prefix
# stay in build-windows/, so later runs reuse them.
JOBS=$jobs tests/windows/build-flac.sh build-windows/flac cmake/MinGW.cmake
cmake -S tests/windows -B build-windows/cross -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON -DQUENBY_FLAC_PREFIX="$PWD/build-windows/flac"
cmake --build build-windows/cross -j "$jobs"
(cd build-windows/cross && ctest --output-on-failure -j "$jobs")
