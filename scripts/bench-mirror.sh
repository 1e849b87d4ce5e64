#!/usr/bin/env bash
# Benchmarks quenby-cli --mirror on a library of short FLAC files (default 10,000: 100 folders of
# 100, each a copy of one of 100 tones of 0.10 to 0.11 s):
#   the first run (everything encoded), the re-run over the unchanged library (warm cache, best of
#   RUNS), a re-run after one FLAC file's tag was changed (best of RUNS, each with another
#   value), and rsync -a --dry-run over the same library against a copy rsync made of it.
#   scripts/bench-mirror.sh [FILES] [RUNS]
# BUILD=<folder> uses an existing build there instead of configuring and building build/.
# Wall and processor times in milliseconds; the load average says how busy the machine was.
# Builds into build/ first.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
files="${1:-10000}"
runs="${2:-5}"
"$here/scripts/install-deps.sh" test
command -v rsync >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq rsync >/dev/null
command -v metaflac >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq flac >/dev/null
build="${BUILD:-$here/build}"
if [ -z "${BUILD:-}" ]; then
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quenby-cli make-test-flac bassflac >/dev/null
bin="$build/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"

per_folder=100
folders=$(((files + per_folder - 1) / per_folder))
mkdir -p "$work/tones"
for i in $(seq -w 1 $per_folder); do
    "$bin/make-test-flac" "$work/tones/$i Track.flac" "0.1$i"
done
made=0
for f in $(seq -w 1 $folders); do
    album="$work/Music/Artist $((10#$f % 10))/Album $f"
    mkdir -p "$album"
    count=$((files - made < per_folder ? files - made : per_folder))
    (cd "$work/tones" && ls | head -n "$count" | tr '\n' '\0' | xargs -0 cp -t "$album")
    made=$((made + count))
done
echo "library: $made FLAC files in $folders folders, $(du -sh "$work/Music" | cut -f1)"

ms() { # "wall cpu": the wall time and the processor time (user and system) of a command, in ms
    local TIMEFORMAT='%3R %3U %3S' t
    t=$( { time "$@" >/dev/null 2>&1; } 2>&1 ) || true
    awk '{ printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000 }' <<<"$t"
}
best() { # the run of $runs with the least wall time: "wall cpu" in ms
    local best="" t
    for _ in $(seq "$runs"); do
        t=$(ms "$@")
        if [ -z "$best" ] || [ "${t% *}" -lt "${best% *}" ]; then best=$t; fi
    done
    echo "$best"
}

first=$(ms "$bin/quenby-cli" --mirror -o "$work/MP3" "$work/Music")
mp3s=$(find "$work/MP3" -name '*.mp3' | wc -l)
"$bin/quenby-cli" --mirror -o "$work/MP3" "$work/Music" 2>&1 | tail -n 1
rerun=$(best "$bin/quenby-cli" --mirror -o "$work/MP3" "$work/Music")
dry=$(best "$bin/quenby-cli" --mirror --dry-run -o "$work/MP3" "$work/Music")
edited="$(find "$work/Music" -name '*.flac' | sort | sed -n 1p)"
edit=0
retag() { # one tag changed, then the run
    edit=$((edit + 1))
    metaflac --set-tag="COMMENT=edit $edit" "$edited"
    "$bin/quenby-cli" --mirror -o "$work/MP3" "$work/Music"
}
one_tag=$(best retag)
rsync -a "$work/Music/" "$work/rsync-copy/"
rsync_dry=$(best rsync -a --dry-run "$work/Music/" "$work/rsync-copy/")

row() { printf '%-52s %10s %10s\n' "$1" "${2% *}" "${2#* }"; }
row "what ($made files, $mp3s MP3s made)" "wall-ms cpu-ms"
row "first run (everything encoded)" "$first"
row "re-run, nothing changed (best of $runs)" "$rerun"
row "re-run with --dry-run (best of $runs)" "$dry"
row "re-run, one tag changed (best of $runs)" "$one_tag"
row "rsync -a --dry-run, nothing changed (best of $runs)" "$rsync_dry"
row "re-run per 1,000 files" "$((${rerun% *} * 1000 / made)) $((${rerun#* } * 1000 / made))"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
