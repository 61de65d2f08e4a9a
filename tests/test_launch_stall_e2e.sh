#!/usr/bin/env bash
# The built player launched with a file on a FUSE file system whose reads
# stall (tools/stallfs.py): the file starts opening while the windows are
# made, and that open gets stuck. The windows still come and paint, the
# bus answers, the open ends with its box at its deadline, and closing the
# main window ends the program within 2 s while the stuck read still
# waits, without running the destructors it may use; with the file system
# gone the process ends with status 0.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
stallfs=${OMP_SOURCE_DIR:?}/tests/tools/stallfs.py
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
    fusermount3 -u -z "$work/mnt" 2>/dev/null || true
    [ -n "${fs_pid:-}" ] && kill -KILL "$fs_pid" 2>/dev/null || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/err.log" ] && sed 's/^/  stderr: /' "$work/err.log" >&2
    [ -f "$work/fs.log" ] && sed 's/^/  stallfs: /' "$work/fs.log" >&2
    exit 1
}

start_private_bus

# How long the file's reads stall: far beyond the open's deadline (15 s).
stall=60
mkdir -p src mnt
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=5" -ac 1 -ar 22050 src/tone.mp3
echo "read /tone.mp3 $stall" >control
/usr/bin/python3 "$stallfs" "$work/mnt" -o "source=$work/src,control=$work/control" -f \
    >"$work/fs.log" 2>&1 &
fs_pid=$!
# The root's getattr never stalls; the file's does not either (only reads).
wait_for 10 test -f mnt/tone.mp3 || fail "the FUSE file system did not mount (needs /dev/fuse, fuse3, python3-fuse)"

start=$SECONDS
"$program" "$work/mnt/tone.mp3" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 10 shown "^Orvid's Media Player\$" || fail "the main window did not appear while the read stalled"
[ $((SECONDS - start)) -le 10 ] || fail "the main window came after the stuck read"
wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)

name=org.mpris.MediaPlayer2.orvids_media_player
on_bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true; }
wait_for 20 on_bus || fail "the player did not take its bus name"
status_ms() {
    local begin
    begin=$(date +%s%N)
    gdbus call --session --timeout 3 --dest "$name" --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus \
        >/dev/null 2>&1 || { echo timeout; return; }
    echo $((($(date +%s%N) - begin) / 1000000))
}
for _ in 1 2 3; do
    ms=$(status_ms)
    [ "$ms" != timeout ] && [ "$ms" -lt 1000 ] || fail "the bus took ${ms} ms during the stall"
    sleep 0.5
done
# Hidden and shown again during the stall, the window comes back whole.
picture() { xwd -silent -id "$wid" | convert xwd:- -depth 8 rgb:- | md5sum; }
painted=$(picture)
xdotool windowunmap --sync "$wid"
xdotool windowmap --sync "$wid"
repainted() { [ "$(picture)" = "$painted" ]; }
wait_for 3 repainted || fail "the window did not repaint during the stall"

box() { xdotool search --onlyvisible --name '^Error$' 2>/dev/null | grep -vx "$wid" | head -n1 || true; }
box_shown() { [ -n "$(box)" ]; }
box_gone() { [ -z "$(box)" ]; }
wait_for 25 box_shown || fail "no 'Error' box for the stuck open"
grep -qF "did not answer" "$work/err.log" || fail "the log does not say the file system did not answer"
xdotool windowactivate --sync "$(box)" 2>/dev/null || true
xdotool key Return
wait_for 10 box_gone || fail "the 'Error' box did not go"

# The close: the program ends within 2 s while the read still waits, with
# no destructor run under the stuck thread. The process lasts, its stuck
# thread in the kernel, until the file system answers or goes.
closed_at=$(date +%s%N)
xdotool mousemove --window "$wid" 261 11 click 1
main_ended() { [ ! -e /proc/$pid ] || [ "$(awk '{print $3}' /proc/$pid/task/$pid/stat 2>/dev/null)" = Z ]; }
wait_for 10 main_ended || fail "the program did not end after its close while the read stalled"
end_ms=$((($(date +%s%N) - closed_at) / 1000000))
echo "the program ended ${end_ms} ms after its close"
[ "$end_ms" -le 2000 ] || fail "the program took ${end_ms} ms to end after its close"
grep -qF "left to end by themselves still run" "$work/err.log" ||
    fail "the program did not say that it ended without its stuck thread"
[ $((SECONDS - start)) -lt $stall ] || fail "the stall ended before the check"
kill -KILL "$fs_pid"
fs_pid=""
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the player ended with status $status"
echo "launch stall e2e: all good"
