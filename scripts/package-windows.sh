#!/usr/bin/env bash
# Packages a Windows build: stages the programs, the decoder plug-ins, the LAME program, the Qt DLLs
# and plug-ins they load and the MinGW runtime DLLs into BUILD_DIR/package/Quenby/ (stripped), and
# makes from that folder an installer (NSIS, data/windows/quenby.nsi) and a zip to unpack anywhere.
#
#   scripts/package-windows.sh BUILD_DIR
#
# BUILD_DIR is a built Windows tree configured with the file scripts/build-windows-libs.sh writes,
# whose cache names Qt's and LAME's folders. Prints the installer's path and the zip's path as its
# last two lines. A file is staged again only when its source is newer, and the installer and the
# zip are made again only when something they hold changed, so a rerun on an unchanged build is
# quick.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: package-windows.sh BUILD_DIR}")
mingw=x86_64-w64-mingw32
command -v makensis >/dev/null || "$here/scripts/install-deps.sh" test

# cached NAME: the value of NAME in the build's CMake cache.
cached() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
qt=$(cached QUENBY_QT_PREFIX)
lame=$(cached QUENBY_LAME_PREFIX)
web_host=$(cached QUENBY_WEB_HOST)
icon_rc=$(cached QUENBY_ICON_RC)
if [ ! -d "$qt/bin" ] || [ ! -f "$lame/bin/lame.exe" ]; then
    echo "$build is not a Windows build configured with the libraries' cache file" >&2
    exit 1
fi
copyright=$(sed -n 's/^set(QUENBY_LEGAL_COPYRIGHT "\(.*\)")$/\1/p' "$here/cmake/QuenbyProduct.cmake")
read -r full_version version < <(sed -n \
    's/^project(Quenby VERSION \(\([0-9]*\.[0-9]*\)\.[0-9]*\.[0-9]*\).*/\1 \2/p' "$here/CMakeLists.txt") || {
    echo "No four-part version in $here/CMakeLists.txt" >&2
    exit 1
}

package=$build/package
stage=$package/Quenby
setup=$package/Quenby-$version-setup.exe
archive=$package/Quenby-$version-windows.zip
mkdir -p "$stage"
# Two runs on one build would stage and write over each other: the second waits for the first.
exec 9>"$package/.lock"
flock 9

# What is shipped, by its place in the program folder. The window starts lame.exe from its own
# folder; Qt looks for its plug-ins in the program folder's platforms/, styles/ and imageformats/.
declare -A sources=(
    [quenby.exe]=$build/bin/quenby.exe
    [quenby-cli.exe]=$build/bin/quenby-cli.exe
    [bassflac.dll]=$build/bin/bassflac.dll
    [basspcm.dll]=$build/bin/basspcm.dll
    [lame.exe]=$lame/bin/lame.exe
    [platforms/qwindows.dll]=$qt/plugins/platforms/qwindows.dll
    [styles/qwindowsvistastyle.dll]=$qt/plugins/styles/qwindowsvistastyle.dll
)
# quenby-cli reads and writes JPEG covers through QImage; the other image formats come along.
[ -f "$qt/plugins/imageformats/qjpeg.dll" ] || {
    echo "$qt has no JPEG plug-in" >&2
    exit 1
}
for plugin in "$qt"/plugins/imageformats/*.dll; do
    sources[imageformats/${plugin##*/}]=$plugin
done
for file in "${sources[@]}"; do
    [ -f "$file" ] || {
        echo "Missing $file" >&2
        exit 1
    }
done

# The DLLs that Windows itself has: those MinGW has an import library for, and the API sets.
declare -A system_dlls=()
for library in "/usr/$mingw/lib"/lib*.a; do
    name=${library##*/lib}
    system_dlls[${name%.a}.dll]=1
done
# Every other DLL that a shipped file imports is shipped beside the programs, found among Qt's
# DLLs or the compiler's; following those DLLs' own imports brings in, say, libwinpthread-1.dll
# that only libstdc++-6.dll imports.
pending=("${!sources[@]}")
while [ ${#pending[@]} -gt 0 ]; do
    file=${sources[${pending[0]}]}
    pending=("${pending[@]:1}")
    while read -r dll; do
        lower=${dll,,}
        if [ -n "${sources[$dll]:-}" ] || [ -n "${system_dlls[$lower]:-}" ] ||
            [[ $lower == api-ms-win-* || $lower == ext-ms-* ]]; then
            continue
        fi
        if [ -f "$qt/bin/$dll" ]; then
            found=$qt/bin/$dll
        else
            found=$(realpath -e "$($mingw-gcc-posix -print-file-name="$dll")" 2>/dev/null) || {
                echo "$file needs $dll, which is neither part of Windows nor found to ship" >&2
                exit 1
            }
        fi
        sources[$dll]=$found
        pending+=("$dll")
    done < <($mingw-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done

# Stages each file stripped, through a temporary name, so that an interrupted run leaves no file
# that looks newer than its source; again when it comes from elsewhere than last time (another
# Qt, say, that may be older); drops what is no longer shipped.
declare -A staged_from=()
if [ -f "$package/staged.list" ]; then
    while IFS=$'\t' read -r name source; do
        staged_from[$name]=$source
    done <"$package/staged.list"
fi
for name in "${!sources[@]}"; do
    target=$stage/$name
    if [ "$target" -nt "${sources[$name]}" ] && [ "${staged_from[$name]:-}" = "${sources[$name]}" ]; then
        continue
    fi
    mkdir -p "$(dirname "$target")"
    $mingw-strip -o "$target.part" "${sources[$name]}"
    mv "$target.part" "$target"
done
for name in "${!sources[@]}"; do
    printf '%s\t%s\n' "$name" "${sources[$name]}"
done >"$package/staged.list"
while IFS= read -r -d '' file; do
    [ -n "${sources[${file#"$stage"/}]:-}" ] || rm -f "$file"
done < <(find "$stage" -type f -print0)
find "$stage" -mindepth 1 -type d -empty -delete

# replace_if_changed FILE: moves FILE.new over FILE unless the two are the same, so that FILE's
# time says when its content last changed.
replace_if_changed() {
    if cmp -s "$1.new" "$1"; then
        rm "$1.new"
    else
        mv "$1.new" "$1"
    fi
}

# The installer's file list, from which the uninstaller removes exactly what was installed.
# windows_path NAME: NAME inside the install folder as NSIS reads it, where "$" starts a variable.
windows_path() {
    local path=${1//\$/\$\$}
    echo "\$INSTDIR\\${path//\//\\}"
}
{
    echo '!macro InstallFiles'
    current=
    while IFS=$'\t' read -r folder name; do
        if [ "$folder" != "$current" ]; then
            current=$folder
            if [ "$folder" = . ]; then
                echo "    SetOutPath \"\$INSTDIR\""
            else
                echo "    SetOutPath \"$(windows_path "$folder")\""
            fi
        fi
        echo "    File \"\${STAGE}/${name//\$/\$\$}\""
    done < <(for name in "${!sources[@]}"; do printf '%s\t%s\n' "$(dirname "$name")" "$name"; done | LC_ALL=C sort)
    echo '!macroend'
    echo '!macro UninstallFiles'
    while read -r name; do
        echo "    Delete \"$(windows_path "$name")\""
    done < <(printf '%s\n' "${!sources[@]}" | LC_ALL=C sort)
    while read -r folder; do
        echo "    RMDir \"$(windows_path "$folder")\""
    done < <(printf '%s\n' "${!sources[@]}" | sed -n 's|/[^/]*$||p' | LC_ALL=C sort -ru)
    echo '!macroend'
} >"$package/files.nsh.new"
replace_if_changed "$package/files.nsh"

defines=(-DSTAGE="$stage" -DFILES="$package/files.nsh" -DVERSION="$version" -DFULL_VERSION="$full_version"
    -DWEB_HOST="$web_host" -DCOPYRIGHT="$copyright")
# The program's icon, which the build renders, for the installer and the uninstaller too.
icon=
if [ -n "$icon_rc" ] && [ -f "${icon_rc%/*}/quenby.ico" ]; then
    icon=${icon_rc%/*}/quenby.ico
    defines+=(-DICON="$icon")
fi
printf '%s\n' "${defines[@]}" >"$package/setup.defines.new"
replace_if_changed "$package/setup.defines"
script=$here/data/windows/quenby.nsi

# stale OUTPUT INPUTS...: whether OUTPUT is missing or older than any of INPUTS (a folder is newer
# when a file in it was added or removed).
stale() {
    local output=$1
    shift
    [ ! -f "$output" ] || [ -n "$(find "$@" -newer "$output" -print -quit)" ]
}

if stale "$setup" "$stage" "$script" "$package/files.nsh" "$package/setup.defines" ${icon:+"$icon"}; then
    echo "Making $setup..." >&2
    if ! makensis -V2 -WX "${defines[@]}" -DOUTFILE="$setup.part" "$script" >"$package/makensis.log" 2>&1; then
        cat "$package/makensis.log" >&2
        rm -f "$setup.part"
        exit 1
    fi
    mv "$setup.part" "$setup"
    rm "$package/makensis.log"
fi

if stale "$archive" "$stage"; then
    echo "Making $archive..." >&2
    rm -f "$archive.part"
    if command -v zip >/dev/null; then
        (cd "$package" && zip -q -r -X "$archive.part" Quenby)
    else
        python3 - "$package" "$archive.part" <<'EOF'
import os, sys, zipfile
package, archive = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for folder, subfolders, files in os.walk(os.path.join(package, "Quenby")):
        subfolders.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            z.write(path, os.path.relpath(path, package))
EOF
    fi
    mv "$archive.part" "$archive"
fi

echo "$setup"
echo "$archive"
