#!/usr/bin/env bash
# The built player on a private bus while an open is held (its file's read
# stalls on tools/stallfs.py for a few seconds, under the open's deadline):
# bus calls, a second launch's hand-over and keys arrive during the hold.
# None runs inside the open's painting wait (a debug build aborts if one
# does: system/openwait.h); each waits for the open's end and runs then, in
# order: the player lives on, plays the handed-over file last, and the
# second launch ends with status 0.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_also=second_pid
e2e_begin

mkdir -p src mnt
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=20" -ac 1 -ar 22050 src/held.wav
ffmpeg -loglevel error -f lavfi -i "sine=frequency=660:duration=20" -ac 1 -ar 22050 other.wav
ffmpeg -loglevel error -f lavfi -i "sine=frequency=880:duration=20" -ac 1 -ar 22050 handed.wav
# The first open of held.wav stalls 4 s, well within the open's deadline
# (the control file is emptied once it has begun: later opens answer).
echo "open /held.wav 4" >control
mount_stallfs held.wav

start_player
wait_on_bus
player() { call --method "org.mpris.MediaPlayer2.Player.$1" "${@:2}"; }
alive() { kill -0 "$pid" 2>/dev/null; }

# The held open.
player OpenUri "file://$work/mnt/held.wav" >"$work/held.log" 2>&1 &
held_pid=$!
sleep 1
: >control
alive || fail "the player died as the open began"
# During it: the bus's transport, seeks and properties, an open of another
# file, a second launch's hand-over, and the transport keys.
for method in Play Pause PlayPause Stop Next Previous; do
    player "$method" >/dev/null 2>&1 &
done
player Seek 1000000 >/dev/null 2>&1 &
player SetPosition /org/mpris/MediaPlayer2/Track/1 1000000 >/dev/null 2>&1 &
set_property Volume "<0.5>" >/dev/null 2>&1 &
set_property LoopStatus "<'Playlist'>" >/dev/null 2>&1 &
set_property Shuffle "<false>" >/dev/null 2>&1 &
player OpenUri "file://$work/other.wav" >/dev/null 2>&1 &
sleep 0.3
timeout 60 "$program" "$work/handed.wav" >"$work/second.log" 2>&1 &
second_pid=$!
xdotool windowactivate --sync "$wid" 2>/dev/null || true
xdotool key --window "$wid" space Left Right space
sleep 0.5
alive || fail "the player died during the held open"
grep -F "painting wait" "$work/err.log" && fail "an operation started inside the open's painting wait"

# The open ends, and what waited runs in order: the hand-over last.
wait "$held_pid" || fail "the held open failed: $(cat "$work/held.log")"
status=0
wait "$second_pid" || status=$?
second_pid=""
[ "$status" = 0 ] || fail "the second launch ended with status $status: $(cat "$work/second.log")"
has_handed() { property Metadata 2>/dev/null | grep -qF "handed.wav"; }
wait_for 10 has_handed || fail "the handed-over file is not the one open at the end"
alive || fail "the player died after the held open"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the player ended with status $status"
echo "held open e2e: all good"
