#!/usr/bin/env bash
# The built player stepped as a desktop steps it, under openbox on a private
# session bus: playerctl's Next and Previous go through the folder of three
# sounds in the file list's order, at its ends only with LoopStatus
# Playlist (Previous later in a file starts it again); the keyboard's media
# keys do the same; Left and Right, real key events sent with xdotool,
# jump 5 s (with Shift a hundredth of the file) in the main window and the
# file list window.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
e2e_begin

mkdir "$work/list"
for f in a b c; do
    ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=40" -ac 1 -ar 22050 "$work/list/$f.wav"
done

start_player "$work/list/a.wav"
pc() { playerctl --player=orvids_media_player "$@" 2>/dev/null; }
url_of() { echo "file://$work/list/$1.wav"; }
now_playing() { [ "$(pc status)" = Playing ] && [ "$(pc metadata xesam:url)" = "$(url_of "$1")" ]; }
wait_for 20 now_playing a || fail "a.wav does not play"
can() { [ "$(property "CanGo$1")" = "(<$2>,)" ] || fail "CanGo$1 is $(property "CanGo$1"), not $2 ($3)"; }
position() { pc position; }
# True when the position is within [from, to) seconds.
within() { awk -v p="$(position)" -v a="$1" -v b="$2" 'BEGIN { exit !(p >= a && p < b) }'; }

# 1. LoopStatus None: through the folder and stopped at its ends.
[ "$(pc loop)" = None ] || fail "LoopStatus starts as $(pc loop)"
can Next true "a.wav, None"
can Previous false "a.wav, None"
pc next || fail "playerctl next from a.wav"
wait_for 10 now_playing b || fail "Next: not b.wav but $(pc metadata xesam:url)"
can Previous true "b.wav"
pc next || fail "playerctl next from b.wav"
wait_for 10 now_playing c || fail "Next: not c.wav but $(pc metadata xesam:url)"
can Next false "c.wav, None"
pc next && fail "playerctl next from the last file with None was taken"
sleep 0.5
now_playing c || fail "Next at the end moved to $(pc metadata xesam:url)"
pc previous || fail "playerctl previous from c.wav"
wait_for 10 now_playing b || fail "Previous: not b.wav but $(pc metadata xesam:url)"
# Later in the file, Previous starts it again.
pc position 10 || fail "playerctl position 10"
wait_for 5 within 10 12 || fail "b.wav is not at 10 s: $(position)"
pc previous || fail "playerctl previous late in b.wav"
wait_for 5 within 0 2 || fail "Previous late in b.wav: at $(position)"
now_playing b || fail "Previous late in b.wav moved to $(pc metadata xesam:url)"

# 2. LoopStatus Playlist: round the ends.
pc loop Playlist || fail "playerctl loop Playlist"
pc previous || fail "playerctl previous from b.wav"
wait_for 10 now_playing a || fail "Previous: not a.wav but $(pc metadata xesam:url)"
can Previous true "a.wav, Playlist"
pc previous || fail "playerctl previous from the first file with Playlist"
wait_for 10 now_playing c || fail "Playlist: Previous from the first went to $(pc metadata xesam:url)"
can Next true "c.wav, Playlist"
pc next || fail "playerctl next from the last file with Playlist"
wait_for 10 now_playing a || fail "Playlist: Next from the last went to $(pc metadata xesam:url)"
pc loop None || fail "playerctl loop None"

# 3. The keyboard's media keys, in the focused main window.
xdotool windowactivate --sync "$wid" || fail "the main window cannot be activated"
xdotool key XF86AudioNext
wait_for 10 now_playing b || fail "the Next key: not b.wav but $(pc metadata xesam:url)"
xdotool key XF86AudioPrev
wait_for 10 now_playing a || fail "the Previous key: not a.wav but $(pc metadata xesam:url)"

# 4. Left and Right, paused at 20 s so that the position stands.
pc pause || fail "playerctl pause"
wait_for 5 bash -c "$(declare -f pc); [ \"\$(pc status)\" = Paused ]" || fail "a.wav does not pause"
pc position 20 || fail "playerctl position 20"
wait_for 5 within 19.99 20.01 || fail "paused at $(position), not 20 s"
[ "$(pc status)" = Paused ] || fail "a seek while paused: the bus says $(pc status)"
key() {
    local window=$1 key=$2 from=$3 to=$4
    xdotool windowactivate --sync "$window" || fail "window $window cannot be activated"
    xdotool key "$key"
    wait_for 5 within "$from" "$to" || fail "$key in window $window: at $(position), not [$from, $to)"
    [ "$(pc status)" = Paused ] || fail "$key: the bus says $(pc status)"
}
key "$wid" Right 24.99 25.01
key "$wid" Left 19.99 20.01
key "$wid" Left 14.99 15.01
key "$wid" shift+Right 15.39 15.41
key "$wid" shift+Left 14.99 15.01
# The file list window, shown by its button's keyboard shortcut-free road:
# MPRIS cannot show it, so its own hint button is clicked.
xdotool mousemove --window "$wid" 43 35 click 1
wait_for 10 shown '^File List$' || fail "the file list window did not appear"
list=$(xdotool search --onlyvisible --name '^File List$' | head -n1)
key "$list" Right 19.99 20.01
key "$list" Left 14.99 15.01
kill -0 "$pid" || fail "the player ended"
echo "steps e2e: all good"
