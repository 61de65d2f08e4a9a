#!/usr/bin/env bash
# Bus calls taken in turns: one caller sends CALLS (10 000) GetAll calls to
# the player's MPRIS object at once, another asks PlaybackStatus one call at
# a time meanwhile (bench_flood). Beside it, the same other caller on a
# quiet bus. RUNS interleaved runs; medians with ranges of: the flood's
# time, the other caller's slowest and median answer during it, the quiet
# median, and the ratios slowest / flood time and slowest / quiet median.
# PLAYER=path runs another build of the player.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_begin_on_bus "$@"
calls=${CALLS:-10000}
runs=${RUNS:-5}
bench_tune "$work"

name=org.mpris.MediaPlayer2.orvids_media_player
# "flood total slowest median" or "quiet - slowest median" for one run.
measure() {
    local pid out
    "$player" "$work/tune.mp3" >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
        gdbus call --session --timeout 2 --dest "$name" --object-path /org/mpris/MediaPlayer2 \
            --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus \
            2>/dev/null | grep -q Playing && break
        sleep 0.1
    done
    out=$("$build/bench/bench_flood" "$name" "$1" getall) || out=""
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "$out" | awk -v kind="$2" '
        /^flood/ { total = $5 }
        /^probe/ { slowest = $5; median = $8 }
        END { if (slowest != "") print kind, (kind == "quiet" ? 0 : total), slowest, median }'
}
loop() {
    for _ in $(seq 1 "$runs"); do
        f=$(measure "$calls" flood) || continue
        q=$(measure 0 quiet) || continue
        printf '%s\n' "$f" "$q"
        echo "$f $q" | awk '{ printf "ratio %.4f %.2f\n", $3 / ($2 > 0 ? $2 : 1), $3 / ($8 > 0 ? $8 : 1) }'
    done
}
export runs calls player build work name
"$here/../tests/run-under-x.sh" bash -c "$(declare -f measure loop); loop" >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" | awk -v runs="$runs" -v calls="$calls" '
    { med[$1, $2] = $3; lo[$1, $2] = $4; hi[$1, $2] = $5 }
    function f(n, c, fmt) { return sprintf(fmt " [" fmt "-" fmt "]", med[n, c], lo[n, c], hi[n, c]) }
    END {
        printf "flood: %d GetAll calls at once, another caller asking meanwhile; %d interleaved runs, median [range], ms\n", calls, runs
        printf "flood answered in %s; other caller slowest %s, median %s\n", f("flood", 2, "%.0f"), f("flood", 3, "%.1f"), f("flood", 4, "%.2f")
        printf "quiet bus: other caller slowest %s, median %s\n", f("quiet", 3, "%.2f"), f("quiet", 4, "%.2f")
        printf "slowest during the flood / flood time: %s; / quiet median: %s\n", f("ratio", 2, "%.3f"), f("ratio", 3, "%.1f")
    }'
