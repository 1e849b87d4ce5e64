#!/usr/bin/env bash
# Cross-builds libmp3lame for Windows (static, MinGW-w64, no frontend) from Debian's source package
# into PREFIX, as build-flac.sh does for libFLAC: skipped when PREFIX already holds it; the source
# comes through apt with a private deb-src list, leaving the machine's sources untouched.
# Usage: build-lame.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "$1")
[ -f "$prefix/lib/libmp3lame.a" ] && [ -f "$prefix/.complete" ] && exit 0

work=$(dirname "$prefix")/lame-work
rm -rf "$work" "$prefix"
source_dir=$("$(dirname "$0")/fetch-debian-source.sh" "$work" lame libmp3lame-dev)

# The library only: no frontend, no decoder, no assembly (nasm), static.
(cd "$source_dir" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared \
    --enable-static --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks \
    CC=x86_64-w64-mingw32-gcc-posix >/dev/null)
make -C "$source_dir" -j "${JOBS:-2}" -s >/dev/null
make -C "$source_dir" install -s >/dev/null
rm -rf "$work"
touch "$prefix/.complete"
