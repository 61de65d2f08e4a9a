#!/usr/bin/env bash
# Memory after use: the player plays a video, a MIDI file and the MP3 in
# turn, ROUNDS times (each a later launch handing its file over), and its
# RSS, USS and anonymous memory then are set beside those of a fresh player
# playing the MP3.
# Every open is checked on the player's MPRIS name (a private bus): the file
# handed over is the one playing and its position moves; the runs count the
# opens that did not. RUNS interleaved runs, medians with ranges, the ratio
# per run. PLAYER=path runs another build of the player.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_begin_on_bus "$@"
runs=${RUNS:-5}
rounds=${ROUNDS:-3}
bench_tune "$work"
bench_clip "$work"
bench_song "$work"

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
uss() { awk '/^Private_Clean:|^Private_Dirty:/ {u += $2} END {print u}' "/proc/$1/smaps_rollup"; }
anon() { awk '/^Anonymous:/ {print $2}' "/proc/$1/smaps_rollup"; }
loop() {
    for _ in $(seq 1 "$runs"); do
        failed=0 opens=0
        "$player" "$work/tune.mp3" >/dev/null 2>&1 &
        used=$!
        opens=$((opens + 1))
        bench_plays tune.mp3 || failed=$((failed + 1))
        sleep 1
        for _ in $(seq 1 "$rounds"); do
            for f in clip.avi song.mid tune.mp3; do
                "$player" "$work/$f" >/dev/null 2>&1
                opens=$((opens + 1))
                bench_plays "$f" || failed=$((failed + 1))
                sleep 1
            done
        done
        u=$(rss "$used") uu=$(uss "$used") ua=$(anon "$used")
        kill "$used"
        wait "$used" 2>/dev/null || true
        "$player" "$work/tune.mp3" >/dev/null 2>&1 &
        fresh=$!
        opens=$((opens + 1))
        bench_plays tune.mp3 || failed=$((failed + 1))
        sleep 2
        f=$(rss "$fresh") fu=$(uss "$fresh") fa=$(anon "$fresh")
        kill "$fresh"
        wait "$fresh" 2>/dev/null || true
        echo "used $u $uu $ua"
        echo "fresh $f $fu $fa"
        echo "ratio $(awk -v u="$u" -v f="$f" -v uu="$uu" -v fu="$fu" -v ua="$ua" -v fa="$fa" \
            'BEGIN {printf "%.3f %.3f %.3f", u / f, uu / fu, ua / fa}')"
        echo "opens $opens $failed"
    done
}
export runs rounds player work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f rss uss anon bench_bus_get bench_position bench_plays loop); loop" >"$work/raw"
awk '$1 == "opens" { n += $2; bad += $3 } END { print "opens", n, bad }' "$work/raw" >"$work/opens"
grep -v '^opens' "$work/raw" | awk -f "$here/stats.awk" | cat - "$work/opens" |
    awk -v runs="$runs" -v rounds="$rounds" "$bench_report_awk"'
    $1 == "opens" { opens = $2; bad = $3 }
    END {
        printf "switching: %d interleaved runs; %d rounds of a video, a MIDI file and the mp3; median [range]\n", runs, rounds
        printf "RSS MiB playing the mp3: after the rounds %s, fresh %s; ratio %s\n", mib("used", 2), mib("fresh", 2), f("ratio", 2, "%.2f")
        printf "USS MiB playing the mp3: after the rounds %s, fresh %s; ratio %s\n", mib("used", 3), mib("fresh", 3), f("ratio", 3, "%.2f")
        printf "anonymous MiB (heap and stacks) playing the mp3: after the rounds %s, fresh %s; ratio %s\n", mib("used", 4), mib("fresh", 4), f("ratio", 4, "%.2f")
        printf "opens checked on the bus (the file handed over plays, its position moves): %d, %s\n", opens,
            bad ? bad " DID NOT PLAY: the figures above are not of playing files" : "all played"
    }'
