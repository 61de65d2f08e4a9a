#!/usr/bin/env bash
# The gap at a folder's cut: two files cut from one tone, played one after
# the other into a private PulseAudio's null sink whose monitor parec
# records; the figure is the longest silence between the first sound and
# the last, in ms. RUNS interleaved runs of the player queueing the second
# file (as LoopStatus Playlist does) against the same player opening it once
# the first has ended (the reference: play without a queue), for two WAVs,
# for two MP3s of one LAME encode, and for a WAV followed by four WAVs
# shorter than the engine reads ahead (0.3 s each); medians with ranges.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_needs "pulseaudio, pulseaudio-utils" pulseaudio pactl parec
bench_begin "$@"
if [ ! -x "$build/bench/bench_gapless" ]; then
    echo "gapless: $build/bench/bench_gapless is not built (configure with -DOMP_BUILD_BENCH=ON)" >&2
    exit 1
fi
runs=${RUNS:-5}
bench_pulse
mkdir -p "$work/album"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=6:sample_rate=44100" \
    -ac 2 "$work/tone.wav"
for short in 1 2 3 4; do
    ffmpeg -nostdin -loglevel error -y -i "$work/tone.wav" \
        -af "atrim=start=$(awk -v i="$short" 'BEGIN { print 3 + 0.3 * (i - 1) }'):duration=0.3" \
        "$work/album/s$short.wav"
done
for half in a:0 b:3; do
    name=${half%%:*} start=${half#*:}
    ffmpeg -nostdin -loglevel error -y -i "$work/tone.wav" -af "atrim=start=$start:duration=3" \
        "$work/album/$name.wav"
    ffmpeg -nostdin -loglevel error -y -i "$work/tone.wav" -af "atrim=start=$start:duration=3" \
        -c:a libmp3lame -b:a 192k "$work/album/$name.mp3"
done

# The longest silence, in ms, between the first and the last sound heard
# while bench_gapless plays the files given.
gap() {
    parec -d silent.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 \
        >"$work/heard.raw" 2>/dev/null &
    local rec=$!
    sleep 0.3
    QT_QPA_PLATFORM=offscreen "$build/bench/bench_gapless" "$@" 2>>"$work/player.log" ||
        echo "gapless: bench_gapless $* failed" >&2
    kill "$rec"
    wait "$rec" 2>/dev/null || true
    python3 - "$work/heard.raw" <<'PY'
import array, sys
s = array.array("h")
s.frombytes(open(sys.argv[1], "rb").read())
left = s[0::2]
loud = [i for i, v in enumerate(left) if abs(v) > 300]
if not loud:
    sys.exit("gapless: nothing was heard")
longest = max((b - a - 1 for a, b in zip(loud, loud[1:])), default=0)
print("%.2f" % (longest * 1000.0 / 44100))
PY
}
for i in $(seq 1 "$runs"); do
    for kind in wav mp3; do
        q=$(gap "$work/album/a.$kind" "$work/album/b.$kind")
        r=$(gap --reopen "$work/album/a.$kind" "$work/album/b.$kind")
        echo "queued$kind $q"
        echo "reopened$kind $r"
    done
    shorts=("$work/album/a.wav" "$work/album/s1.wav" "$work/album/s2.wav" "$work/album/s3.wav" "$work/album/s4.wav")
    q=$(gap "${shorts[@]}")
    r=$(gap --reopen "${shorts[@]}")
    echo "queuedshort $q"
    echo "reopenedshort $r"
done >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" >"$work/stats"
awk -v runs="$runs" "$bench_report_awk"'
    END {
        printf "gapless: %d interleaved runs; ms of silence at the cut between two files, median [range]\n", runs
        printf "two WAVs: queued %s, reopened %s\n", f("queuedwav", 2, "%.2f"), f("reopenedwav", 2, "%.2f")
        printf "two MP3s of one LAME encode: queued %s, reopened %s\n", f("queuedmp3", 2, "%.2f"), f("reopenedmp3", 2, "%.2f")
        printf "a WAV, then four of 0.3 s: queued %s, reopened %s\n", f("queuedshort", 2, "%.2f"), f("reopenedshort", 2, "%.2f")
    }' "$work/stats"
