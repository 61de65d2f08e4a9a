#!/usr/bin/env bash
# A soak: one player plays a video, a MIDI file, a FLAC file and the MP3 in
# turn, each handed over by a later launch, for SOAK_MINUTES (3 by default;
# SOAK_MINUTES=30 for the long one). At the same point of every cycle (the
# MP3 playing a second) it prints the player's RSS, open descriptors and
# threads, then how far the last samples are from the first after the
# first cycle (which opens every kind of file for the first time, and makes
# what is made once): memory that grows with the cycles shows there; and
# how far the last and the highest are from the very first sample, which
# the rest should stay within 5 % of. The descriptors and threads say
# whether anything is left behind.
# Every open is checked on the player's MPRIS name (a private bus): the file
# handed over is the one playing and its position moves. PLAYER=path runs
# another build of the player.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
bench_begin_on_bus "$@"
minutes=${SOAK_MINUTES:-3}
bench_tune "$work"
bench_clip "$work"
bench_song "$work"
ffmpeg -nostdin -loglevel error -y -i "$work/tune.mp3" -c:a flac "$work/tune.flac"

soak() {
    local failed=0 opens=0 cycle=0 start end
    "$player" "$work/tune.mp3" >/dev/null 2>&1 &
    local used=$!
    opens=$((opens + 1))
    bench_plays tune.mp3 || failed=$((failed + 1))
    start=$(date +%s)
    end=$((start + minutes * 60))
    while [ "$(date +%s)" -lt "$end" ]; do
        for f in clip.avi song.mid tune.flac tune.mp3; do
            "$player" "$work/$f" >/dev/null 2>&1
            opens=$((opens + 1))
            bench_plays "$f" || failed=$((failed + 1))
            sleep 1
        done
        cycle=$((cycle + 1))
        echo "sample $cycle $(($(date +%s) - start)) $(awk '/^VmRSS/ {print $2}' "/proc/$used/status")" \
            "$(ls "/proc/$used/fd" | wc -l) $(awk '/^Threads/ {print $2}' "/proc/$used/status")"
    done
    kill "$used"
    wait "$used" 2>/dev/null || true
    echo "opens $opens $failed"
}
export minutes player work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f bench_bus_get bench_position bench_plays soak); soak" >"$work/raw"
awk -v minutes="$minutes" '
    function middle(x, m,    i, j, t) {
        for (i = 2; i <= m; ++i) { t = x[i]; for (j = i - 1; j >= 1 && x[j] > t; --j) x[j + 1] = x[j]; x[j + 1] = t }
        return x[int((m + 1) / 2)]
    }
    $1 == "sample" {
        printf "cycle %3d at %4d s: RSS %6.1f MiB, %3d fds, %3d threads%s\n", $2, $3, $4 / 1024, $5, $6,
            $2 == 1 ? " (the first time through)" : ""
        if ($2 == 1) { warm = $4; next }
        n++; rss[n] = $4; fds[n] = $5; threads[n] = $6
    }
    $1 == "opens" { opens = $2; bad = $3 }
    END {
        if (n == 0) { print "soak: no cycle completed after the first"; exit 1 }
        high = rss[1]
        for (k = 2; k <= n; ++k) if (rss[k] > high) high = rss[k]
        # The last quarter of the samples against the first: their medians.
        q = int(n / 4); if (q < 1) q = 1
        for (k = 1; k <= q; ++k) { a[k] = rss[k]; b[k] = rss[n - q + k] }
        first = middle(a, q); last = middle(b, q)
        printf "soak: %d min, %d cycles of a video, a MIDI file, a FLAC file and the mp3 after the first\n", minutes, n
        printf "RSS at the mp3: the first cycle %.1f MiB; after it, first %.1f MiB, last %.1f MiB (%+.1f %%), highest %+.1f %%; median of the last quarter against the first quarter: %+.1f %%\n",
            warm / 1024, rss[1] / 1024, rss[n] / 1024, (rss[n] / rss[1] - 1) * 100, (high / rss[1] - 1) * 100, (last / first - 1) * 100
        printf "RSS at the mp3 against the first sample (the first cycle): last %+.1f %%, highest %+.1f %%\n",
            (rss[n] / warm - 1) * 100, (high / warm - 1) * 100
        printf "descriptors %d -> %d, threads %d -> %d\n", fds[1], fds[n], threads[1], threads[n]
        printf "opens checked on the bus (the file handed over plays, its position moves): %d, %s\n", opens,
            bad ? bad " DID NOT PLAY: the figures above are not of playing files" : "all played"
    }' "$work/raw"
