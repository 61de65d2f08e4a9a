#!/usr/bin/env bash
# What the built player says about a path is what is on disk now, asked as
# a desktop asks (MPRIS OpenUri on a private bus) and as a second launch
# does: an MP3 truncated to nothing while it plays is refused, and once its
# bytes are back it plays again at once; a video truncated to nothing and
# asked for again is refused, not reported playing. A name holding "?" or
# "*" that is a file is that file, never the file list's mask.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
call_timeout=10
e2e_begin
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 \
    -c:a libmp3lame -b:a 64k "$work/tone.mp3"
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25:duration=30 \
    -c:v mpeg1video "$work/clip.mpg"
cp "$work/tone.mp3" "$work/tone.kept"
cp "$work/tone.mp3" "$work/what?.mp3"
cp "$work/tone.mp3" "$work/*.mp3"
cp "$work/tone.mp3" "$work/a;b*.mp3"

start_player "$work/tone.mp3"
wait_on_bus

open_uri() {
    local uri
    uri=$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$1")
    call --method org.mpris.MediaPlayer2.Player.OpenUri "$uri"
}
status_is() { property PlaybackStatus | grep -q "'$1'"; }
url_is() { property Metadata | grep -qF "$1"; }
# The file is refused, by OpenUri and by a second launch, and no box stays.
refused() {
    if out=$(open_uri "$1" 2>&1); then fail "OpenUri $2 succeeded: $out"; fi
    ! grep -q "Timeout" <<<"$out" || fail "OpenUri $2: no answer: $out"
    dismiss_boxes
    if "$program" "$1" >/dev/null 2>&1; then fail "a launch with $2 succeeded"; fi
    dismiss_boxes
    ! status_is Playing || fail "$2 is reported playing"
}
# The file plays, asked by OpenUri and then by a second launch.
plays() {
    out=$(open_uri "$1" 2>&1) || fail "OpenUri $2 was refused: $out"
    wait_for 5 status_is Playing || fail "$2 does not play after OpenUri"
    "$program" "$1" || fail "a launch with $2 was refused"
    wait_for 5 status_is Playing || fail "$2 does not play after a launch"
}

wait_for 20 splash_gone || fail "the splash did not go"
wait_for 10 status_is Playing || fail "the MP3 given at launch does not play"

# 1. An MP3 truncated to nothing while it plays, then its bytes put back.
sleep 1
: >"$work/tone.mp3"
sleep 2
refused "$work/tone.mp3" "the truncated MP3"
cp "$work/tone.kept" "$work/tone.mp3"
plays "$work/tone.mp3" "the MP3 put back"
echo "a truncated MP3 is refused and plays once it is back"

# 2. The same, with nothing asked in between.
: >"$work/tone.mp3"
sleep 2
cp "$work/tone.kept" "$work/tone.mp3"
plays "$work/tone.mp3" "the MP3 truncated and put back"

# 3. A video truncated to nothing while it plays is not a video that plays.
plays "$work/clip.mpg" "the video"
sleep 1
: >"$work/clip.mpg"
refused "$work/clip.mpg" "the truncated video"
echo "a truncated video is refused"

# 4. Names with wildcard characters are files.
for file in "what?.mp3" "*.mp3" "a;b*.mp3"; do
    plays "$work/$file" "$file"
    url_is "$(python3 -c 'import pathlib, sys; print(pathlib.Path(sys.argv[1]).as_uri())' "$work/$file")" ||
        url_is "$file" || fail "$file plays, but not as itself: $(property Metadata)"
done
# A launch of a new player with such a name plays it too.
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
pid=""
"$program" "$work/what?.mp3" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 20 on_bus || fail "the second player did not take its bus name"
wait_for 20 status_is Playing || fail "a launch with what?.mp3 plays nothing"
url_is "what" || fail "the launch plays something else: $(property Metadata)"
echo "names with ? and * play"
