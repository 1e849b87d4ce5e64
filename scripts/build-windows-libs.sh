#!/usr/bin/env bash
# Cross-builds the libraries of the Windows edition with MinGW-w64 from Debian's source packages
# (the versions the Linux build uses): Qt (Core, Gui, Widgets, Test, as DLLs), TagLib, libebur128,
# libFLAC, libsndfile and libmp3lame (static), and the LAME program that the window starts. Each goes into a
# cache outside the clone, one folder per library keyed by its source version and by this
# script's recipe, so that later runs, and other clones on the machine, reuse it at once. The first
# run takes about half an hour on two cores, nearly all of it Qt.
#
# Usage: build-windows-libs.sh OUTPUT.cmake
# Writes OUTPUT.cmake, an initial CMake cache (cmake -C) naming each library's folder.
# QUENBY_WINDOWS_CACHE overrides the cache folder (default ~/.cache/quenby/windows).
set -euo pipefail
output=$(realpath -m "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${QUENBY_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quenby/windows}
jobs=${JOBS:-$(nproc)}
fetch="$here/tests/windows/fetch-debian-source.sh"
mkdir -p "$cache"

# The source version Debian has installed for DEV_PACKAGE (the Linux build's library).
source_version() {
    dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null | tr ':~' '__'
}

# build NAME DEV_PACKAGE RECIPE FUNCTION: runs FUNCTION PREFIX WORK once per key, under a lock, so
# that two runs at once build it once; a folder without its .complete mark is built again.
# Prints nothing; sets the variable prefix to the library's folder.
build() {
    local name=$1 dev_package=$2 recipe=$3 function=$4
    prefix="$cache/$name-$(source_version "$dev_package")-r$recipe"
    [ -f "$prefix/.complete" ] && return 0
    (
        flock 9
        [ -f "$prefix/.complete" ] && exit 0
        local work="$prefix.work"
        rm -rf "$prefix" "$work"
        mkdir -p "$work"
        local started=$SECONDS
        echo "Building $name for Windows into $prefix (once per version)..." >&2
        "$function" "$prefix" "$work"
        rm -rf "$work"
        touch "$prefix/.complete"
        echo "Built $name for Windows in $((SECONDS - started)) s." >&2
    ) 9>"$prefix.lock"
}

build_qt() {
    local prefix=$1 work=$2 source_dir
    source_dir=$("$fetch" "$work" qt6-base qt6-base-dev)
    cp "$here/cmake/MinGWShared.cmake" "$work/toolchain.cmake"
    # Debian's host tools (moc, rcc, uic) build it; only the modules the programs and their tests
    # use. Debian's repack leaves out the tablet header the Windows plug-in would include.
    mkdir -p "$work/build"
    (cd "$work/build" && "$source_dir/configure" -prefix "$prefix" -release -shared -xplatform win32-g++ \
        -qt-host-path /usr -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-zstd \
        -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-concurrent \
        -no-feature-xml -no-feature-tabletevent -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg \
        -qt-harfbuzz -qt-freetype -qt-doubleconversion -- \
        -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake) >"$work/configure.log" 2>&1 ||
        { tail -40 "$work/configure.log" >&2; return 1; }
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; return 1; }
    cmake --install "$work/build" >/dev/null
}

# The static libraries: CMake projects built with the static MinGW toolchain.
build_cmake_project() {
    local source_dir=$1 prefix=$2 work=$3
    shift 3
    cmake -S "$source_dir" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/MinGW.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
    cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; return 1; }
    cmake --install "$work/build" >/dev/null
}

build_flac() {
    local source_dir
    source_dir=$("$fetch" "$2" flac libflac-dev)
    build_cmake_project "$source_dir" "$@" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF \
        -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
        -DWITH_STACK_PROTECTOR=OFF
}

# libsndfile for the WAV and AIFF plug-in, without its external codecs (FLAC, Ogg, Vorbis, Opus,
# MPEG): the plug-in decodes uncompressed audio only, and nothing else need be built for Windows.
build_sndfile() {
    local source_dir
    source_dir=$("$fetch" "$2" libsndfile libsndfile1-dev)
    build_cmake_project "$source_dir" "$@" -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
        -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
        -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
}

build_taglib() {
    local source_dir
    source_dir=$("$fetch" "$2" taglib libtag1-dev)
    # Debian builds it against the system's utf8cpp, included as <utf8/...>; the copy in its
    # source stands in under that name.
    mkdir -p "$2/include"
    ln -s "$source_dir/3rdparty/utf8-cpp" "$2/include/utf8"
    build_cmake_project "$source_dir" "$@" -DWITH_ZLIB=OFF -DBUILD_BINDINGS=OFF -DBUILD_EXAMPLES=OFF \
        -DCMAKE_CXX_FLAGS="-I$2/include"
}

build_ebur128() {
    local source_dir
    # Debian's packaging of libebur128 is not always on the mirror, its original tarball is: the
    # library needs nothing of the packaging.
    source_dir=$("$fetch" "$2" libebur128 libebur128-dev 2>/dev/null) || true
    if [ -z "$source_dir" ]; then
        tar -xzf "$2"/src/libebur128_*.orig.tar.gz -C "$2/src"
        source_dir=$(find "$2/src" -mindepth 1 -maxdepth 1 -type d -name 'libebur128-*' | head -n1)
    fi
    build_cmake_project "$source_dir" "$@" -DENABLE_INTERNAL_QUEUE_H=ON
}

# libmp3lame (static) for quenby-cli's encoder in the process, and the lame program for the window.
# LAME's own UTF-16 entry point (wmain, files opened by their UTF-16 names) is left out of MinGW
# builds by its source; it is turned on, so that the program takes every file name, not only those
# of the system's code page.
build_lame() {
    local prefix=$1 work=$2 source_dir
    source_dir=$("$fetch" "$work" lame libmp3lame-dev)
    sed -i 's/defined( _WIN32 ) \&\& !defined(__MINGW32__)/defined( _WIN32 )/' \
        "$source_dir"/frontend/{main,get_audio,parse,timestatus}.c
    (cd "$source_dir" && ./configure -q --host=x86_64-w64-mingw32 --prefix="$prefix" --disable-shared \
        --enable-static --disable-gtktest --disable-analyzer-hooks \
        CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -DNDEBUG" LDFLAGS=-static >/dev/null)
    # The UTF-16 entry point only at make time: configure's test programs have none.
    make -C "$source_dir" -j "$jobs" -s LDFLAGS="-static -municode" >/dev/null
    make -C "$source_dir" install -s >/dev/null
    x86_64-w64-mingw32-strip "$prefix/bin/lame.exe"
}

build qt6-base qt6-base-dev 1 build_qt
qt_prefix=$prefix
build flac libflac-dev 1 build_flac
flac_prefix=$prefix
build sndfile libsndfile1-dev 1 build_sndfile
sndfile_prefix=$prefix
build lame libmp3lame-dev 2 build_lame
lame_prefix=$prefix
build taglib libtag1-dev 1 build_taglib
taglib_prefix=$prefix
build libebur128 libebur128-dev 1 build_ebur128
ebur128_prefix=$prefix

mkdir -p "$(dirname "$output")"
cat >"$output" <<EOF
set(QUENBY_QT_PREFIX "$qt_prefix" CACHE PATH "Qt for Windows" FORCE)
set(QUENBY_FLAC_PREFIX "$flac_prefix" CACHE PATH "libFLAC for Windows" FORCE)
set(QUENBY_LAME_PREFIX "$lame_prefix" CACHE PATH "libmp3lame and lame.exe for Windows" FORCE)
set(QUENBY_TAGLIB_PREFIX "$taglib_prefix" CACHE PATH "TagLib for Windows" FORCE)
set(QUENBY_EBUR128_PREFIX "$ebur128_prefix" CACHE PATH "libebur128 for Windows" FORCE)
set(QUENBY_SNDFILE_PREFIX "$sndfile_prefix" CACHE PATH "libsndfile for Windows" FORCE)
EOF
