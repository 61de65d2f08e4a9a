#!/usr/bin/env bash
# The built player on a private bus, with its files on a FUSE file system
# whose calls stall as a share gone away does (tools/stallfs.py). While a
# check read, a stat or a folder read waits, the window repaints and the
# bus answers; the open ends with its box within the bound.
# Rows: the open's check read of a file, the MIDI device's read of its file
# after the check, the stat of OpenUri's path check, and a folder the file
# list moves to.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_also=call_pid
e2e_begin

mkdir -p src/music mnt
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=5" -ac 1 -ar 22050 src/tone.wav
cp src/tone.wav src/slow.wav
cp src/tone.wav src/music/song.wav
# A MIDI file of one note: its device reads it whole after the check.
printf 'MThd\000\000\000\006\000\000\000\001\000\140MTrk\000\000\000\014\000\220\074\100\140\200\074\100\000\377\057\000' >src/tune.mid
: >control
mount_stallfs tone.wav

start_player
wait_on_bus

status_ms() {
    local start
    start=$(date +%s%N)
    gdbus call --session --timeout 3 --dest "$name" --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus \
        >/dev/null 2>&1 || { echo timeout; return; }
    echo $((($(date +%s%N) - start) / 1000000))
}
# The main window's pixels, as the X server has them now.
picture() { xwd -silent -id "$wid" | convert xwd:- -depth 8 rgb:- | md5sum; }
box() { xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$wid" | head -n1 || true; }
box_shown() { [ -n "$(box "$1")" ]; }
box_gone() { [ -z "$(box "$1")" ]; }
dismiss() {
    local b
    b=$(box "$1")
    xdotool windowactivate --sync "$b" 2>/dev/null || true
    xdotool key Return
    wait_for 10 box_gone "$1" || fail "the box '$1' did not go"
}
repainted() { [ "$(picture)" = "$painted" ]; }

painted=$(picture)
# Each row: what stalls, the URI handed over, the box's caption, the most
# seconds until the box, what the log says.
while read -r stall uri caption bound logs; do
    tr '+' ' ' <<<"$stall" >control
    caption=$(tr '+' ' ' <<<"$caption")
    start=$SECONDS
    logged_before=$(wc -l <"$work/err.log")
    gdbus call --session --timeout 60 --dest "$name" --object-path /org/mpris/MediaPlayer2 \
        --method org.mpris.MediaPlayer2.Player.OpenUri "file://$work/mnt/$uri" >"$work/call.log" 2>&1 &
    call_pid=$!
    sleep 2
    # The bus answers during the stall ...
    for _ in 1 2 3; do
        ms=$(status_ms)
        [ "$ms" != timeout ] && [ "$ms" -lt 1000 ] || fail "$uri: the bus took ${ms} ms during the stall"
        sleep 0.5
    done
    # ... and the window paints: hidden and shown again, it comes back whole.
    xdotool windowunmap --sync "$wid"
    xdotool windowmap --sync "$wid"
    wait_for 3 repainted || fail "$uri: the window did not repaint during the stall"
    wait_for $((bound + 5)) box_shown "$caption" || fail "$uri: no '$caption' box within $((bound + 5)) s"
    took=$((SECONDS - start))
    [ "$took" -le "$bound" ] || fail "$uri: the box came after $took s, beyond $bound s"
    tail -n +$((logged_before + 1)) "$work/err.log" | grep -qF -- "$(tr '+' ' ' <<<"$logs")" || fail "$uri: the log does not say '$logs'"
    wait "$call_pid" && fail "$uri: OpenUri answered success" || true
    call_pid=""
    : >control
    dismiss "$caption"
done <<'ROWS'
read+/tone.wav+60 tone.wav ^Error$ 20 did+not+answer
open2+/tune.mid+60 tune.mid ^Error$ 20 did+not+answer
getattr+/slow.wav+60 slow.wav ^Error$ 20 The+file+system+did+not+answer
readdir+/music+60 music/song.wav ^Orvid's+Media+Player$ 16 Connection+timed+out
ROWS
echo "stall e2e: all good"
