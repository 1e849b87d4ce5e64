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
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
# The machine's own Debian sources, as source lines, so the source matches the libflac-dev in use.
mkdir -p "$work/apt/sources.d"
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
# The version Debian ships as libflac-dev, when the source list has it.
version=$(dpkg-query -W -f='${source:Version}' libflac-dev 2>/dev/null || true)
(cd "$work/src" && { apt-get "${apt_options[@]}" source -qq "flac${version:+=$version}" ||
                     apt-get "${apt_options[@]}" source -qq flac; })
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'flac-*' | head -n1)

cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF \
      -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
      -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DCMAKE_C_COMPILER_LAUNCHER= >/dev/null
cmake --build "$work/build" -j "${JOBS:-2}" >/dev/null
cmake --install "$work/build" >/dev/null
rm -rf "$work"
touch "$prefix/.complete"
