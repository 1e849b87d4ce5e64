#!/usr/bin/env bash
# Unpacks Debian's source of PACKAGE into WORK/src and prints the folder it made. The version is
# that of the installed DEV_PACKAGE when the source list has it, so that the Windows build matches
# the library Linux uses. The source comes through apt with a private deb-src list under WORK: the
# machine's sources stay untouched.
# Usage: fetch-debian-source.sh WORK PACKAGE DEV_PACKAGE
set -euo pipefail
work=$1
package=$2
dev_package=$3
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src" "$work/apt/sources.d"
# The machine's own Debian sources, as source lines.
for f in /etc/apt/sources.list.d/*.sources; do
    if [ -f "$f" ]; then
        sed 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/sources.d/$(basename "$f")"
    fi
done
sed -n 's/^deb /deb-src /p' /etc/apt/sources.list 2>/dev/null >"$work/apt/sources.list" || true
apt_options=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=$work/apt/sources.d"
             -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
             -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
apt-get "${apt_options[@]}" update -qq >&2
version=$(dpkg-query -W -f='${source:Version}' "$dev_package" 2>/dev/null || true)
(cd "$work/src" && { apt-get "${apt_options[@]}" source -qq "$package${version:+=$version}" ||
                     apt-get "${apt_options[@]}" source -qq "$package"; }) >&2
find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n1
