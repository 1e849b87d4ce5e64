#!/usr/bin/env bash
# Installs what the tests need, checks the formatting, builds with warnings as errors, checks the
# names against CONTRIBUTING.md's rule, and runs the whole test suite; then the core and window
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer (the windows on the offscreen
# platform), and the concurrency tests under ThreadSanitizer; last the Windows edition, built,
# packaged and run under Wine.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh test
./scripts/check-format.sh

jobs=$(nproc)
# Later runs on the same machine rebuild only what changed.
cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON \
      -DQUENBY_WINDOWS_PACKAGE="$PWD/build-windows/app/package" "${cache[@]}"
cmake --build build -j "$jobs"
./scripts/check-names.sh build
# The Windows package's tests ("wine") run last, once the package is made.
(cd build && ctest --output-on-failure -LE wine -j "$jobs")

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUENBY_WERROR=ON -DQUENBY_SANITIZE=ON "${cache[@]}"
cmake --build build-asan -j "$jobs"
export UBSAN_OPTIONS=print_stacktrace=1
# The kill sweep ("kills") runs the program some thousands of times; it runs once, in the build above.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -L core -LE kills -j "$jobs")
# The desktop libraries under the windows keep caches for the life of the process, which the leak
# checker would report; the windows' own memory errors are still caught.
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -LE 'core|e2e|install' -j "$jobs")

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON -DQUENBY_TSAN=ON -DQUENBY_CORE_ONLY=ON \
    "${cache[@]}"
cmake --build build-tsan -j "$jobs" --target concurrency_tests
(cd build-tsan && ctest --output-on-failure -L concurrency -j "$jobs")

# Windows: the libraries cross-built from Debian's sources once into a cache outside the clone
# (the first run on a machine takes about half an hour, nearly all of it Qt), the core tested piece
# by piece under Wine, the two programs built against Qt for Windows and packaged, and the package
# run under Wine by the Linux build's tests labelled "wine". The Wine prefixes stay in the build
# folders, so later runs reuse them.
JOBS=$jobs scripts/build-windows-libs.sh build-windows/libs.cmake
cmake -S tests/windows -B build-windows/cross -C build-windows/libs.cmake \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/MinGW.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENBY_WERROR=ON \
      "${cache[@]}"
cmake --build build-windows/cross -j "$jobs"
(cd build-windows/cross && ctest --output-on-failure -j "$jobs")

qt_prefix=$(sed -n 's/^set(QUENBY_QT_PREFIX "\(.*\)" CACHE.*/\1/p' build-windows/libs.cmake)
cmake -S . -B build-windows/app -G Ninja -C build-windows/libs.cmake \
      -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
      -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/MinGWShared.cmake" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_TESTING=OFF -DQUENBY_WERROR=ON "${cache[@]}"
cmake --build build-windows/app -j "$jobs"
scripts/package-windows.sh build-windows/app
(cd build && ctest --output-on-failure -L wine -j "$jobs")
