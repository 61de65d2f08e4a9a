#!/usr/bin/env bash
# The built player under a headless weston (run-under-wayland.sh), on a
# private session bus: it starts and takes its bus name, its main window
# comes up shaped after its skin, it shows a video's
# picture (read back from weston's screenshot, under whichever of weston's
# renderers the runner chose), a second launch hands its file over, and a
# file it cannot open gets its box, logged, with the player still answering
# and ending on SIGTERM. Where the compositor places windows is its own
# business and is not looked at.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
[ -n "${WAYLAND_DISPLAY:-}" ] || { echo "FAIL: run this under run-under-wayland.sh" >&2; exit 1; }
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() {
    echo "FAIL (${OMP_WESTON_RENDERER:-?} renderer): $*" >&2
    [ -f "$work/err.log" ] && sed 's/^/  stderr: /' "$work/err.log" >&2
    exit 1
}

start_private_bus

# A picture of one colour, which no window of the player has.
ffmpeg -loglevel error -f lavfi -i "color=c=0xff0000:s=160x120:d=30:r=25" -c:v mpeg1video -q:v 2 red.mpg
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 tone.wav
printf 'ID3\003\000\000\000\000\000\000 not a sound at all' >broken.mp3

"$program" "$work/red.mpg" >"$work/out.log" 2>"$work/err.log" &
pid=$!
name=org.mpris.MediaPlayer2.orvids_media_player
on_bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true; }
wait_for 30 on_bus || fail "the player did not take its bus name"
call() { gdbus call --session --timeout 5 --dest "$name" --object-path /org/mpris/MediaPlayer2 "$@"; }
property() { call --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"; }
playing() { property PlaybackStatus 2>/dev/null | grep -q Playing; }
wait_for 20 playing || fail "the video does not play"

# The screen as weston has composed it: how many of its pixels are the
# video's red.
red_pixels() {
    rm -f wayland-screenshot*.png
    weston-screenshooter >/dev/null 2>&1 || return 1
    /usr/bin/python3 - wayland-screenshot*.png <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
print(sum(1 for r, g, b in image.getdata() if r > 200 and g < 60 and b < 60))
PY
}
shows_video() { local n; n=$(red_pixels) && [ "$n" -ge $((160 * 120 * 9 / 10)) ]; }
wait_for 20 shows_video || fail "the video's picture is not on the screen ($(red_pixels || echo no) red pixels)"

# The main window's shape: found on the screen by its skin's outline, with
# what lies behind it showing where the skin is white.
for skin in mpskin.bmp; do
    /usr/bin/python3 "${OMP_SOURCE_DIR:?}/tests/tools/shape_on_screen.py" wayland-screenshot*.png \
        "${OMP_BINARY_DIR:?}/skins/$skin" >"$work/shape.log" 2>&1 ||
        fail "$skin: $(cat "$work/shape.log")"
done

# A second launch hands its file to the player and ends with 0.
timeout 30 "$program" "$work/tone.wav" >"$work/second.log" 2>&1 ||
    fail "the second launch did not hand over: $(cat "$work/second.log")"
has_tone() { property Metadata 2>/dev/null | grep -qF "tone.wav"; }
wait_for 10 has_tone || fail "the handed-over file is not the one playing"
wait_for 10 playing || fail "the handed-over file does not play"

# A file it cannot open: the caller hears the error, the box is logged,
# the player answers on, and an end signal ends it with the box open.
if out=$(call --method org.mpris.MediaPlayer2.Player.OpenUri "file://$work/broken.mp3" 2>&1); then
    fail "OpenUri of a broken file answered success: $out"
fi
boxed() { grep -F "Error opening file" "$work/err.log" | grep -qF "$work/broken.mp3"; }
wait_for 10 boxed || fail "the Error box was not logged with its file"
property PlaybackStatus >/dev/null || fail "the player stopped answering with the box open"
kill -TERM "$pid"
ended() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 15 ended || fail "SIGTERM did not end the player"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the player ended with status $status"
echo "wayland e2e (${OMP_WESTON_RENDERER} renderer): all good"
