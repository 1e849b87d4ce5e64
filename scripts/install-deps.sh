#!/usr/bin/env bash
# Installs the Debian packages that building (run) or testing (test) needs, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ ccache pkgconf qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-l10n-tools libflac-dev libtag1-dev libmp3lame-dev libebur128-dev libsndfile1-dev lame)
if [ "${1:-run}" = test ]; then
    packages+=(clang-format clang-tidy clang-tools cmake-format flac xvfb xauth dbus dbus-x11 x11-apps imagemagick appstream desktop-file-utils xdotool binutils-mingw-w64-x86-64 python3-mutagen ffmpeg id3v2)
    # FAT32 and exFAT images mounted through FUSE for the write path's tests.
    packages+=(dosfstools exfatprogs fusefat exfat-fuse)
    # Runs killed at a chosen system call, for the tests of what a killed run leaves.
    packages+=(strace)
    # The Windows build: MinGW-w64, Wine to run its tests, dpkg-dev to unpack the sources of its
    # libraries, make for LAME's.
    packages+=(g++-mingw-w64-x86-64 wine wine64 dpkg-dev make)
    # Its images rendered to bitmaps and its icon file (ImageMagick above), and its installer.
    packages+=(librsvg2-bin nsis)
fi
# One query for all of them: this runs on every ./run.sh, which should start at once.
# dpkg-query fails for a package it has never seen, which only means that one is missing.
installed=" $({ dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true; } |
    awk '$2 == "installed" { printf "%s ", $1 }') "
missing=()
for p in "${packages[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
