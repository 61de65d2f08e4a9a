#!/usr/bin/env bash
# A video's first sound: the time from launching the player with a video to
# the first loud samples on a private PulseAudio's null sink monitor (parec
# records it), beside mpv's own player with its X11 output (--vo=x11) on
# the same file; RUNS interleaved runs, medians with ranges, and the median
# of the per-run ratios. PLAYER=path runs another build.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
player=${PLAYER:-$build/orvids-media-player}
runs=${RUNS:-5}
here=$(cd "$(dirname "$0")" && pwd)
for tool in pulseaudio pactl parec mpv; do
    if ! command -v "$tool" >/dev/null; then
        echo "videosound: skipped, $tool is missing (Debian packages pulseaudio, pulseaudio-utils, mpv)"
        exit 0
    fi
done
work=$(mktemp -d)
cleanup() {
    [ -n "${pulse_pid:-}" ] && kill "$pulse_pid" 2>/dev/null && wait "$pulse_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/common.sh"
bench_home "$work"
export PULSE_RUNTIME_PATH=$work/run/pulse PULSE_SERVER=unix:$work/run/pulse/native
unset ORVIDS_AUDIO_OUTPUT
mkdir -p "$PULSE_RUNTIME_PATH"
bench_clip "$work"

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$work/run/pulse/native" \
    -L "module-null-sink sink_name=silent" 2>"$work/pulse.log" &
pulse_pid=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink silent

# Milliseconds from launching COMMAND to its first sound.
first_sound() {
    local ms
    ms=$(parec -d silent.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=10 2>/dev/null |
        "$build/bench/bench_firstsound" "$@" || true)
    [ -n "$ms" ] || { echo "videosound: no first sound from $*" >&2; return 1; }
    echo "$ms"
}
loop() {
    for _ in $(seq 1 "$runs"); do
        p=$(first_sound "$player" "$work/clip.avi")
        m=$(first_sound mpv --no-config --vo=x11 --really-quiet "$work/clip.avi")
        echo "sound $p $m $(awk -v p="$p" -v m="$m" 'BEGIN {print p / m}')"
    done
}
export runs player build work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f first_sound loop); loop" >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" >"$work/stats"
awk -v runs="$runs" "$bench_report_awk"'
    END {
        printf "videosound: into PulseAudio'"'"'s null sink, %d interleaved runs; median [range]\n", runs
        printf "first sound ms of a video (launch to the first loud samples on the sink'"'"'s monitor): player %s, mpv --vo=x11 %s; player / mpv %s\n",
            f("sound", 2, "%.1f"), f("sound", 3, "%.1f"), f("sound", 4, "%.2f")
    }' "$work/stats"
