#!/usr/bin/env bash
# Benchmarks quenby-cli against the encoder alone on the same 3-minute 44.1 kHz 16-bit stereo audio,
# and measures quenby-cli's peak memory on a 1-minute and a 60-minute file.
# Usage: scripts/bench-cli.sh [RUNS PER ROUND]   (builds into build/ first)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
"$here/scripts/install-deps.sh" test
command -v hyperfine >/dev/null && [ -x /usr/bin/time ] || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine time >/dev/null
}
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target quenby-cli make-test-flac bassflac >/dev/null
bin="$here/build/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$bin/make-test-flac" "$work/song.flac" 180
flac -s -d -f "$work/song.flac" -o "$work/song.wav"
mkdir -p "$work/out"

# The machine's speed drifts between runs, so hyperfine runs in several short rounds, alternating
# the two commands, and the medians are taken over every run of every round.
rounds=3
for round in $(seq 1 "$rounds"); do
    hyperfine --warmup 1 --runs "$runs" --export-json "$work/times-$round.json" \
        --prepare "rm -f $work/out/*.mp3" \
        -n quenby-cli "$bin/quenby-cli --output-dir $work/out $work/song.flac" \
        -n "lame alone" "lame --quiet -V 5 $work/song.wav $work/out/alone.mp3" >/dev/null
done

python3 - "$work"/times-*.json <<'PY'
import json, statistics, sys
times = {}
for name in sys.argv[1:]:
    for result in json.load(open(name))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
q, l = (statistics.median(times[c]) for c in ("quenby-cli", "lame alone"))
n = len(times["quenby-cli"])
print(f"{n} runs each: median quenby-cli {q:.3f} s, lame alone {l:.3f} s, ratio {q / l:.4f} ({(q / l - 1) * 100:+.2f} %)")
PY

for minutes in 1 60; do
    "$bin/make-test-flac" "$work/long.flac" $((minutes * 60))
    rm -f "$work/out/"*.mp3
    /usr/bin/time -f "%M" "$bin/quenby-cli" --output-dir "$work/out" "$work/long.flac" >/dev/null 2>"$work/mem.txt" || true
    echo "peak resident memory of quenby-cli, ${minutes}-minute file: $(tail -1 "$work/mem.txt") KiB"
done
