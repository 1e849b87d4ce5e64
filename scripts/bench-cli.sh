#!/usr/bin/env bash
# Benchmarks quenby-cli on 3-minute 44.1 kHz 16-bit stereo audio.
#   scripts/bench-cli.sh [RUNS PER ROUND]        one file against the encoder alone, and peak
#                                                memory on a 1-minute and a 60-minute file
#   scripts/bench-cli.sh batch [RUNS PER ROUND]  six files: quenby-cli with --jobs 1 and with its
#                                                default, against flac piped into lame and ffmpeg
#                                                on every processor, SoundConverter's batch mode,
#                                                and lame alone on the WAV files one after another
#   scripts/bench-cli.sh short [RUNS PER ROUND]  300 files of 1 to 4 seconds: quenby-cli (and with
#                                                --encoder lame, when it has that option) against
#                                                SoundConverter's batch mode, and ffmpeg and flac
#                                                piped into lame through xargs on every processor;
#                                                wall time, user and system CPU per file
# Builds into build/ first; installs the peers it compares with.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
mode=single
if [ "${1:-}" = batch ] || [ "${1:-}" = short ]; then
    mode=$1
    shift
fi
runs="${1:-5}"
"$here/scripts/install-deps.sh" test
command -v hyperfine >/dev/null && [ -x /usr/bin/time ] || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine time >/dev/null
}
if [ "$mode" != single ]; then
    command -v ffmpeg >/dev/null && command -v soundconverter >/dev/null || {
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ffmpeg soundconverter gstreamer1.0-plugins-ugly \
            gstreamer1.0-plugins-good >/dev/null
    }
fi
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j "$(nproc)" --target quenby-cli make-test-flac bassflac >/dev/null
bin="$here/build/bin"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

if [ "$mode" = short ]; then
    cores=$(nproc)
    files=300
    mkdir -p "$work/in" "$work/out"
    for i in $(seq 1 $files); do
        # 1 to 4 seconds, spread evenly and the same on every run of the script.
        tenths=$((10 + i * 7 % 31))
        "$bin/make-test-flac" "$work/in/track$i.flac" "$((tenths / 10)).$((tenths % 10))"
    done
    # The names go through a file: xargs reads them from there, the programs take them as
    # arguments.
    ls "$work"/in/*.flac >"$work/list"
    flacs="$(tr '\n' ' ' <"$work/list")"
    commands=(-n "quenby-cli" "$bin/quenby-cli -o $work/out $flacs")
    mkdir -p "$work/probe"
    if "$bin/quenby-cli" --encoder lame -o "$work/probe" "$work/in/track1.flac" >/dev/null 2>&1; then
        commands+=(-n "quenby-cli --encoder lame" "$bin/quenby-cli --encoder lame -o $work/out $flacs")
    else
        echo "note: this quenby-cli has no --encoder lame; that row is left out"
    fi
    commands+=(
        -n "soundconverter -b -j $cores" "soundconverter -b -j $cores -f mp3 -m vbr -q 5 -o $work/out $flacs"
        -n "ffmpeg, xargs -P$cores"
        "xargs -P$cores -I{} sh -c 'ffmpeg -loglevel error -y -i {} -codec:a libmp3lame -q:a 5 $work/out/\$(basename {} .flac).mp3' <$work/list"
        -n "flac | lame, xargs -P$cores"
        "xargs -P$cores -I{} sh -c 'flac -dcs {} | lame --quiet -V 5 - $work/out/\$(basename {} .flac).mp3' <$work/list"
    )
    # The machine's speed drifts, so the commands alternate in several short rounds.
    for round in $(seq 1 3); do
        hyperfine --warmup 1 --runs "$runs" --export-json "$work/short-$round.json" \
            --prepare "rm -rf $work/out; mkdir -p $work/out" "${commands[@]}" >/dev/null 2>&1
    done
    python3 - "$files" "$work"/short-*.json <<'PY'
import json, statistics, sys
files = int(sys.argv[1])
wall, user, system = {}, {}, {}
for name in sys.argv[2:]:
    for result in json.load(open(name))["results"]:
        command = result["command"]
        wall.setdefault(command, []).extend(result["times"])
        # Means over the round's runs, of the command and every process it started.
        user.setdefault(command, []).append(result["user"])
        system.setdefault(command, []).append(result["system"])
median = {name: statistics.median(values) for name, values in wall.items()}
peers = {n: v for n, v in median.items() if not n.startswith("quenby-cli")}
best = min(peers, key=peers.get)
print(f"{files} files of 1 to 4 s, {len(wall[best])} runs each; CPU per file in milliseconds")
for name, value in median.items():
    u = statistics.mean(user[name]) / files * 1000
    s = statistics.mean(system[name]) / files * 1000
    print(f"{name:30} median {value:6.3f} s  user {u:5.1f} ms  system {s:5.1f} ms  "
          f"/ best peer {value / median[best]:.3f}")
print(f"best peer: {best}")
PY
    exit 0
fi

if [ "$mode" = batch ]; then
    cores=$(nproc)
    mkdir -p "$work/in" "$work/out"
    for i in 1 2 3 4 5 6; do
        "$bin/make-test-flac" "$work/in/song$i.flac" 180
        flac -s -d -f "$work/in/song$i.flac" -o "$work/in/song$i.wav"
    done
    flacs="$work/in/song1.flac $work/in/song2.flac $work/in/song3.flac $work/in/song4.flac $work/in/song5.flac $work/in/song6.flac"
    for round in $(seq 1 3); do
        hyperfine --warmup 1 --runs "$runs" --export-json "$work/batch-$round.json" \
            --prepare "rm -rf $work/out; mkdir -p $work/out" \
            -n "quenby-cli --jobs 1" "$bin/quenby-cli --jobs 1 -o $work/out $flacs" \
            -n "quenby-cli" "$bin/quenby-cli -o $work/out $flacs" \
            -n "flac | lame, xargs -P$cores" \
            "ls $work/in/*.flac | xargs -P$cores -I{} sh -c 'flac -dcs {} | lame --quiet -V 5 - $work/out/\$(basename {} .flac).mp3'" \
            -n "ffmpeg, xargs -P$cores" \
            "ls $work/in/*.flac | xargs -P$cores -I{} sh -c 'ffmpeg -loglevel error -y -i {} -codec:a libmp3lame -q:a 5 $work/out/\$(basename {} .flac).mp3'" \
            -n "soundconverter -b -j $cores" \
            "soundconverter -b -j $cores -f mp3 -m vbr -q 5 -o $work/out $flacs" \
            -n "lame alone, one after another" \
            "for w in $work/in/*.wav; do lame --quiet -V 5 \$w $work/out/\$(basename \$w .wav).mp3; done" \
            >/dev/null 2>&1
    done
    python3 - "$work"/batch-*.json <<'PY'
import json, statistics, sys
times = {}
for name in sys.argv[1:]:
    for result in json.load(open(name))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
median = {name: statistics.median(values) for name, values in times.items()}
for name, value in median.items():
    print(f"{name:34} median {value:6.3f} s  ({len(times[name])} runs)")
default, one = median["quenby-cli"], median["quenby-cli --jobs 1"]
pipes = {n: v for n, v in median.items() if n.startswith(("flac", "ffmpeg", "soundconverter"))}
fastest = min(pipes, key=pipes.get)
alone = median["lame alone, one after another"]
print(f"default / --jobs 1: {default / one:.3f} (goal at most 0.55)")
print(f"default / fastest peer ({fastest}): {default / pipes[fastest]:.3f} (goal at most 1)")
print(f"--jobs 1 / lame alone: {one / alone:.3f} (goal at most 1.03)")
PY
    exit 0
fi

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
