#!/usr/bin/env bash
# The built player's LoopStatus on a private session bus, driven by
# playerctl as a desktop user would, over three three-second sounds in one
# folder: None (the default) stops a file at its end; Playlist goes on with
# the file list's next file and after the last with the first; Track plays
# the same file again from its start; Shuffle makes Playlist's next file
# any other.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "${monitor_pid:-}" ] && kill "$monitor_pid" 2>/dev/null || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/err.log" ] && sed 's/^/  stderr: /' "$work/err.log" >&2
    exit 1
}

start_private_bus

mkdir "$work/list"
for f in a b c; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=3" -ac 1 -ar 22050 "$work/list/$f.wav"
done

"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wait_for 20 splash_gone || fail "the splash did not go"
name=org.mpris.MediaPlayer2.orvids_media_player
pc() { playerctl --player=orvids_media_player "$@" 2>/dev/null; }
wait_for 20 bash -c "$(declare -f pc); pc status >/dev/null" || fail "playerctl does not see the player"

url_of() { echo "file://$work/list/$1.wav"; }
now_playing() { [ "$(pc status)" = Playing ] && [ "$(pc metadata xesam:url)" = "$(url_of "$1")" ]; }

gdbus monitor --session --dest "$name" --object-path /org/mpris/MediaPlayer2 >"$work/monitor.log" 2>&1 &
monitor_pid=$!
wait_for 10 grep -q "Monitoring signals" "$work/monitor.log" || fail "gdbus monitor did not start"

# 1. None is the default: the file stops at its end and stays stopped.
[ "$(pc loop)" = None ] || fail "LoopStatus starts as $(pc loop)"
pc open "$(url_of a)" || fail "playerctl open failed"
wait_for 10 now_playing a || fail "a.wav does not play"
wait_for 10 bash -c "$(declare -f pc); [ \"\$(pc status)\" = Stopped ]" || fail "a.wav did not stop at its end"
sleep 1.5
[ "$(pc status)" = Stopped ] || fail "with None something plays after the end: $(pc metadata xesam:url)"
[ "$(pc metadata xesam:url)" = "$(url_of a)" ] || fail "with None another file opened"

# 2. Playlist: announced, then each end plays the next file, after the
# last the first.
pc loop Playlist || fail "playerctl loop Playlist failed"
[ "$(pc loop)" = Playlist ] || fail "LoopStatus reads $(pc loop) after Playlist"
wait_for 10 grep -q "'LoopStatus': <'Playlist'>" "$work/monitor.log" ||
    fail "no PropertiesChanged for LoopStatus: $(cat "$work/monitor.log")"
pc play || fail "playerctl play failed"
wait_for 10 now_playing a || fail "a.wav does not play again"
wait_for 10 now_playing b || fail "Playlist: b.wav did not follow a.wav"
wait_for 10 now_playing c || fail "Playlist: c.wav did not follow b.wav"
wait_for 10 now_playing a || fail "Playlist: after the last file the first did not follow"

# 3. Track: the file open (a.wav) from its start again.
pc loop Track || fail "playerctl loop Track failed"
past() { awk -v p="$(pc position)" -v at="$1" 'BEGIN { exit !(p > at) }'; }
before() { awk -v p="$(pc position)" -v at="$1" 'BEGIN { exit !(p < at) }'; }
wait_for 10 past 2.0 || fail "a.wav does not get past its middle"
now_playing a || fail "Track: a.wav is not the file playing"
wait_for 10 before 1.0 || fail "Track: a.wav did not start again"
wait_for 5 now_playing a || fail "Track: not a.wav again but $(pc metadata xesam:url) $(pc status)"
wait_for 10 past 2.0 || fail "Track: a.wav does not play on"
wait_for 10 before 1.0 || fail "Track: a.wav did not start a third time"
wait_for 5 now_playing a || fail "Track: not a.wav the third time"

# 4. None again: it stops at the end of the file.
pc loop None || fail "playerctl loop None failed"
wait_for 10 bash -c "$(declare -f pc); [ \"\$(pc status)\" = Stopped ]" || fail "None: a.wav did not stop"
[ "$(pc metadata xesam:url)" = "$(url_of a)" ] || fail "None: another file opened"
# 5. Shuffle with Playlist: the end of a file plays another one.
pc shuffle On || fail "playerctl shuffle On failed"
[ "$(pc shuffle)" = On ] || fail "Shuffle reads $(pc shuffle) after On"
pc loop Playlist || fail "playerctl loop Playlist failed"
pc play || fail "playerctl play failed"
wait_for 10 now_playing a || fail "a.wav does not play shuffled"
other() { [ "$(pc status)" = Playing ] && [ "$(pc metadata xesam:url)" != "$(url_of a)" ]; }
wait_for 10 other || fail "Shuffle: nothing else followed a.wav"
grep -qxF "$(pc metadata xesam:url)" <(url_of b; url_of c) || fail "Shuffle played $(pc metadata xesam:url)"
kill -0 "$pid" || fail "the player ended"
echo "loop e2e: all good"
