#!/usr/bin/env bash
# Playing an MP3 with the silent output for a while: the player's CPU time
# and peak memory against libmpv alone (the same decoding, no player), and a
# bare Qt window as the memory floor of a Qt program. Also the main thread's
# wake-ups, to see that the 10 ms position tick never spins.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${SECONDS_PLAYED:-10}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run HOME=$work ORVIDS_AUDIO_OUTPUT=null
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$((seconds + 20))" \
    -c:a libmp3lame -b:a 192k "$work/tune.mp3"

# measure NAME COMMAND...: runs it for $seconds s, prints
# "NAME cpu_percent peak_rss_kb main_thread_wakeups_per_s".
cat >"$work/measure.sh" <<'EOS'
set -euo pipefail
name=$1 seconds=$2; shift 2
"$@" >/dev/null 2>&1 &
pid=$!
sleep 1  # start-up is not what is measured
ticks=$(getconf CLK_TCK)
read_cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
read_switches() {
    awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ {s += $2} END {print s}' \
        "/proc/$pid/task/$pid/status"
}
cpu0=$(read_cpu) sw0=$(read_switches) t0=$(date +%s.%N)
sleep "$seconds"
cpu1=$(read_cpu) sw1=$(read_switches) t1=$(date +%s.%N)
rss=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null || true
awk -v n="$name" -v c0="$cpu0" -v c1="$cpu1" -v s0="$sw0" -v s1="$sw1" -v t0="$t0" -v t1="$t1" \
    -v hz="$ticks" -v rss="$rss" \
    'BEGIN { el = t1 - t0; printf "%s %.2f %d %.0f\n", n, 100 * (c1 - c0) / hz / el, rss, (s1 - s0) / el }'
EOS

run() { "$here/../tests/run-under-x.sh" --no-wm bash "$work/measure.sh" "$@"; }
player=$(run player "$seconds" "$build/orvids-media-player" "$work/tune.mp3")
decoder=$(run decoder "$seconds" "$build/bench/bench_mpv_decoder" "$work/tune.mp3")
bare=$(run bare "$seconds" "$build/bench/bench_bare_window")
echo "$player" "$decoder" "$bare" | awk '{
    printf "playback: player CPU %.2f %%, decoder alone %.2f %%, ratio %.2f\n", $2, $6, ($6 > 0 ? $2 / $6 : 0)
    printf "playback: peak RSS player %d KiB, decoder alone %d KiB, bare Qt window %d KiB; player/bare %.2f\n", $3, $7, $11, $3 / $11
    printf "playback: main-thread wake-ups per second: player %.0f (10 ms tick: about 100 expected), bare window %.0f\n", $4, $12
    if ($2 > 50) print "playback: WARNING: the player uses more than half a core"
}'
