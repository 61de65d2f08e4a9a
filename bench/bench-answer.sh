#!/usr/bin/env bash
# How long the GUI thread takes to answer while a video plays, beside the
# same while a sound file plays: a bus Get of PlaybackStatus on the player's
# MPRIS name (a private bus), timed from the client every 10-30 ms over
# SECONDS of play (bench_answer); median, 90th percentile and maximum, RUNS
# interleaved runs, medians with ranges, and each run's ratio video / sound.
# PLAYER=path runs another build of the player.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_begin_on_bus "$@"
seconds=${SECONDS_PLAYED:-8}
runs=${RUNS:-5}
bench_tune "$work"
bench_clip "$work"

# "NAME median p90 max asks not_playing advance" for the player playing FILE.
answer() {
    local pid line
    "$player" "$work/$2" >/dev/null 2>&1 &
    pid=$!
    line=$("$build/bench/bench_answer" "$seconds") || line=""
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$line" ] || { echo "answer: no figures for $2" >&2; return 1; }
    echo "$1 $line"
}
loop() {
    for _ in $(seq 1 "$runs"); do
        v=$(answer video clip.avi) || continue
        s=$(answer sound tune.mp3) || continue
        printf '%s\n' "$v" "$s"
        echo "$v $s" | awk '{ printf "ratio %.3f %.3f %.3f\n", $2 / $9, $3 / $10, $4 / $11 }'
    done
}
export runs seconds player build work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f answer loop); loop" >"$work/raw"
awk '$1 == "video" || $1 == "sound" { asks += $5; bad += $6; if ($7 < 0.5 * '"$seconds"') still++ }
     END { print "checks", asks + 0, bad + 0, still + 0 }' "$work/raw" >"$work/checks"
awk -f "$here/stats.awk" "$work/raw" | cat - "$work/checks" |
    awk -v runs="$runs" -v s="$seconds" "$bench_report_awk"'
    $1 == "checks" { asks = $2; bad = $3; still = $4 }
    END {
        printf "answer: a bus Get of PlaybackStatus, %d interleaved runs of %d s of play; median [range] of each run'"'"'s figure, ms\n", runs, s
        printf "video: median %s, 90th percentile %s, maximum %s\n", f("video", 2, "%.2f"), f("video", 3, "%.2f"), f("video", 4, "%.1f")
        printf "sound: median %s, 90th percentile %s, maximum %s\n", f("sound", 2, "%.2f"), f("sound", 3, "%.2f"), f("sound", 4, "%.1f")
        printf "video / sound: median %s, 90th percentile %s, maximum %s\n", f("ratio", 2, "%.2f"), f("ratio", 3, "%.2f"), f("ratio", 4, "%.2f")
        printf "asks %d; answered other than Playing: %d; runs whose position did not move: %d\n", asks, bad, still
    }'
