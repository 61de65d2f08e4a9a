#!/usr/bin/env bash
# The MP3 beside the lightest peer: the player, libmpv alone and Audacious
# play the same 60 s MP3 into one private PulseAudio's null sink (a silent
# output that keeps real time), RUNS interleaved runs, medians with ranges,
# and each figure as the median of the per-run ratios to Audacious. Only the
# players' own processes are counted, not the sound server's.
# PLAYER=path runs another build of the player.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
player=${PLAYER:-$build/orvids-media-player}
seconds=${SECONDS_PLAYED:-8}
runs=${RUNS:-5}
here=$(cd "$(dirname "$0")" && pwd)
for tool in pulseaudio pactl audacious; do
    if ! command -v "$tool" >/dev/null; then
        echo "peers: skipped, $tool is missing (Debian packages pulseaudio, pulseaudio-utils, audacious)"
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
bench_tune "$work"

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-native-protocol-unix socket=$work/run/pulse/native" \
    -L "module-null-sink sink_name=silent" 2>"$work/pulse.log" &
pulse_pid=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink silent

measure=$here/measure.sh
loop() {
    # Audacious's first start scans its plugins and writes its settings:
    # one run of it, not counted, before the measured ones.
    bash "$measure" warmup 1 audacious "$work/tune.mp3" >/dev/null
    for _ in $(seq 1 "$runs"); do
        p=$(bash "$measure" player "$seconds" "$player" "$work/tune.mp3")
        d=$(BENCH_AO=pulse bash "$measure" decoder "$seconds" "$build/bench/bench_mpv_decoder" "$work/tune.mp3")
        a=$(bash "$measure" audacious "$seconds" audacious "$work/tune.mp3")
        printf '%s\n' "$p" "$d" "$a"
        echo "$p $d $a" | awk '{
            printf "toaudacious %.3f %.3f %.3f %.3f\n", $2 / $12, $3 / $13, $4 / $14, $5 - $15
            printf "todecoder %.3f %.3f %.3f %.3f\n", $2 / $7, $3 / $8, $4 / $9, $5 - $10 }'
    done
}
export runs seconds measure player build work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f loop); loop" >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" >"$work/stats"
awk -v runs="$runs" -v s="$seconds" '
    { m[$1, $2] = $3; lo[$1, $2] = $4; hi[$1, $2] = $5 }
    function f(name, col, fmt) { return sprintf(fmt " [" fmt "-" fmt "]", m[name, col], lo[name, col], hi[name, col]) }
    function mib(name, col) { return sprintf("%.1f [%.1f-%.1f]", m[name, col] / 1024, lo[name, col] / 1024, hi[name, col] / 1024) }
    END {
        printf "peers: the mp3 into PulseAudio, %d interleaved runs of %d s; median [range]\n", runs, s
        printf "CPU %% of a core: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", f("player", 2, "%.2f"), f("decoder", 2, "%.2f"), f("audacious", 2, "%.2f"), f("toaudacious", 2, "%.2f")
        printf "main-thread wake-ups/s: player %s, libmpv alone %s, Audacious %s\n", f("player", 5, "%.1f"), f("decoder", 5, "%.1f"), f("audacious", 5, "%.1f")
        printf "peak RSS MiB: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", mib("player", 3), mib("decoder", 3), mib("audacious", 3), f("toaudacious", 3, "%.2f")
        printf "peak PSS MiB: player %s, libmpv alone %s, Audacious %s; player / Audacious %s\n", mib("player", 4), mib("decoder", 4), mib("audacious", 4), f("toaudacious", 4, "%.2f")
    }' "$work/stats"
