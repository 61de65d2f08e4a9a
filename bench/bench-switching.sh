#!/usr/bin/env bash
# Memory after use: the player plays a video, a MIDI file and the MP3 in
# turn, ROUNDS times (each a later launch handing its file over), and its
# RSS then is set beside that of a fresh player playing the MP3. RUNS
# interleaved runs, medians with ranges, the ratio per run.
# PLAYER=path runs another build of the player.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
player=${PLAYER:-$build/orvids-media-player}
runs=${RUNS:-5}
rounds=${ROUNDS:-3}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/common.sh"
bench_home "$work"
export ORVIDS_AUDIO_OUTPUT=null
bench_tune "$work"
bench_clip "$work"
# A minute of notes, two a second.
python3 - "$work/song.mid" <<'PY'
import struct, sys
track = b"".join(bytes([0x00, 0x90, 60 + n % 12, 0x50, 0x60, 0x80, 60 + n % 12, 0x00]) for n in range(120))
track += b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96))
    f.write(b"MTrk" + struct.pack(">I", len(track)) + track)
PY

rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
loop() {
    for _ in $(seq 1 "$runs"); do
        "$player" "$work/tune.mp3" >/dev/null 2>&1 &
        used=$!
        sleep 2
        for _ in $(seq 1 "$rounds"); do
            for f in clip.avi song.mid tune.mp3; do
                "$player" "$work/$f" >/dev/null 2>&1
                sleep 1.5
            done
        done
        u=$(rss "$used")
        kill "$used"
        wait "$used" 2>/dev/null || true
        "$player" "$work/tune.mp3" >/dev/null 2>&1 &
        fresh=$!
        sleep 3
        f=$(rss "$fresh")
        kill "$fresh"
        wait "$fresh" 2>/dev/null || true
        echo "used $u"
        echo "fresh $f"
        echo "ratio $(awk -v u="$u" -v f="$f" 'BEGIN {printf "%.3f", u / f}')"
    done
}
export runs rounds player work
"$here/../tests/run-under-x.sh" bash -c "$(declare -f rss loop); loop" >"$work/raw"
awk -f "$here/stats.awk" "$work/raw" | awk -v runs="$runs" -v rounds="$rounds" '
    { m[$1] = $3; lo[$1] = $4; hi[$1] = $5 }
    END {
        printf "switching: %d interleaved runs; %d rounds of a video, a MIDI file and the mp3; median [range]\n", runs, rounds
        printf "RSS MiB playing the mp3: after the rounds %.1f [%.1f-%.1f], fresh %.1f [%.1f-%.1f]; ratio %.2f [%.2f-%.2f]\n",
            m["used"] / 1024, lo["used"] / 1024, hi["used"] / 1024, m["fresh"] / 1024, lo["fresh"] / 1024, hi["fresh"] / 1024,
            m["ratio"], lo["ratio"], hi["ratio"]
    }'
