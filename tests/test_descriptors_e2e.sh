#!/usr/bin/env bash
# Descriptors are the player's: started under the usual soft limit of 1 024
# it raises it to the hard one, and a local caller that holds a thousand
# connections to the hand-over socket (and opens new ones as the player
# closes them) gets a few dozen at most; meanwhile a video opens and plays,
# a second launch is taken, and SIGTERM still ends the player.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
work=$(mktemp -d)
cleanup() {
    [ -n "${holder_pid:-}" ] && kill "$holder_pid" 2>/dev/null || true
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/err.log" ] && sed 's/^/  stderr: /' "$work/err.log" >&2
    [ -f "$work/holder.log" ] && sed 's/^/  holder: /' "$work/holder.log" >&2
    exit 1
}

hard=$(ulimit -Hn)
[ "$hard" = unlimited ] || [ "$hard" -gt 2048 ] ||
    { echo "SKIP: the hard descriptor limit ($hard) leaves nothing to raise"; exit 0; }

start_private_bus
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25:duration=30 \
    -c:v mpeg1video "$work/clip.mpg"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 "$work/tone.wav"

# The soft limit a desktop session commonly gives its programs.
(ulimit -Sn 1024 && exec "$program") >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wait_for 20 splash_gone || fail "the splash did not go"
name=org.mpris.MediaPlayer2.orvids_media_player
on_bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true; }
wait_for 20 on_bus || fail "the player did not take its bus name"
soft=$(awk '/^Max open files/ { print $4 }' "/proc/$pid/limits")
[ "$soft" = "$hard" ] || fail "the soft descriptor limit is $soft, not the hard $hard"

call() {
    gdbus call --session --timeout 10 --dest "$name" --object-path /org/mpris/MediaPlayer2 "$@"
}
status_is() {
    call --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        grep -q "'$1'"
}

socket=$(ls "$XDG_RUNTIME_DIR"/orvids-media-player-*.socket | head -n1)
[ -S "$socket" ] || fail "no hand-over socket in $XDG_RUNTIME_DIR"
# The caller: holds 1 000 connections, opening a new one for each the
# player closes, until it is ended.
python3 - "$socket" >"$work/holder.log" 2>&1 <<'PY' &
import os, select, socket, sys, time
path = sys.argv[1]
held = []
def connect():
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    s.setblocking(False)
    held.append(s)
for _ in range(1000):
    connect()
print("held", len(held), flush=True)
closed = 0
while True:
    readable, _, _ = select.select(held, [], [], 0.2)
    for s in readable:
        try:
            gone = s.recv(64) == b""
        except OSError:
            gone = True
        if gone:
            held.remove(s)
            s.close()
            closed += 1
            connect()
    if readable:
        print("closed", closed, flush=True)
PY
holder_pid=$!
holding() { grep -q '^held 1000' "$work/holder.log"; }
wait_for 30 holding || fail "the caller could not make its connections"
sleep 1
fds=$(ls "/proc/$pid/fd" | wc -l)
echo "player descriptors with 1000 connections held: $fds"
[ "$fds" -lt 200 ] || fail "the player holds $fds descriptors under the caller's connections"

# A video opens and plays under the pressure.
uri=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$work/clip.mpg")
call --method org.mpris.MediaPlayer2.Player.OpenUri "$uri" >/dev/null ||
    fail "OpenUri of the video was not answered"
wait_for 10 status_is Playing || fail "the video does not play"
# A second launch is heard.
timeout 30 "$program" "$work/tone.wav" || fail "a second launch was not taken"
wait_for 10 status_is Playing || fail "the second launch's file does not play"
fds=$(ls "/proc/$pid/fd" | wc -l)
echo "player descriptors after the video and the launch: $fds"
[ "$fds" -lt 200 ] || fail "the player holds $fds descriptors"

# SIGTERM still ends it, with the connections still held.
kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 10 ended || fail "SIGTERM did not end the player"
pid=""
echo "a video plays under a thousand held connections"
