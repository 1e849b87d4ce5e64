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
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src" "$work/apt/sources.d"
for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ]; then
        sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/sources.d/$(basename "$f")"
    fi
done
sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null >"$work/apt/sources.list" || true
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/sources.d"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq
# The version of the libmp3lame-dev in use, so that Windows encodes as Linux does.
version=$(dpkg-query -W -f='${source:Version}' libmp3lame-dev 2>/dev/null || true)
(cd "$work/src" && { apt-get "${apt_options[@]}" source -qq "lame${version:+=$version}" ||
                     apt-get "${apt_options[@]}" source -qq lame; })
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'lame-*' | head -n1)

# The library only: no frontend, no decoder, no assembly (nasm), static.
(cd "$source_dir" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared \
    --enable-static --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks \
    CC=x86_64-w64-mingw32-gcc-posix >/dev/null)
make -C "$source_dir" -j "${JOBS:-2}" -s >/dev/null
make -C "$source_dir" install -s >/dev/null
rm -rf "$work"
touch "$prefix/.complete"
