#!/usr/bin/env bash
# Cross-builds libFLAC for Windows (static, MinGW-w64) from Debian's source package into PREFIX.
# Skips the work when PREFIX already holds it, so later runs reuse it. The source comes through
# apt with a private deb-src list under PREFIX's parent: the machine's sources stay untouched.
# Usage: build-flac.sh PREFIX TOOLCHAIN_FILE
set -euo pipefail
prefix=$(realpath -m "$1")
toolchain=$(realpath "$2")
[ -f "$prefix/lib/libFLAC.a" ] && [ -f "$prefix/.complete" ] && exit 0

work=$(dirname "$prefix")/flac-work
rm -rf "$work" "$prefix"
source_dir=$("$(dirname "$0")/fetch-debian-source.sh" "$work" flac libflac-dev)

cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF \
      -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
      -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
cmake --build "$work/build" -j "${JOBS:-2}" >/dev/null
cmake --install "$work/build" >/dev/null
rm -rf "$work"
touch "$prefix/.complete"
