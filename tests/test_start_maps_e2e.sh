#!/usr/bin/env bash
# What a start maps into the player: with no file, with an MP3 playing and
# with a FLAC playing, once the main window shows, the player has not loaded
# what that run does not use: no network library (the hand-over socket is
# the system's own), no image format plugin (its pictures are its own PNGs
# and BMPs) and no icon theme (the file list's icons come when it shows
# them).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=5" -c:a libmp3lame "$work/tone.mp3"
ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:duration=5" -c:a flac "$work/tone.flac"

# RUN PATTERNS...: starts the player with RUN's file ("" for none) and
# fails if a mapping of it matches one of the patterns once it plays.
check() {
    local file=$1; shift
    "$OMP_PROGRAM" ${file:+"$work/$file"} >"$work/out.log" 2>&1 &
    pid=$!
    wait_for 20 shown "^Orvid's Media Player$" || fail "${file:-no file}: no main window"
    sleep 1
    kill -0 "$pid" || fail "${file:-no file}: the player ended"
    local pattern
    for pattern in "$@"; do
        if grep -E -- "$pattern" "/proc/$pid/maps" >"$work/found"; then
            fail "${file:-no file}: maps $(awk '{print $6}' "$work/found" | sort -u | tr '\n' ' ')"
        fi
    done
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
}
always=('libQt6Network\.so' '/qt6/plugins/imageformats/' 'icon-theme\.cache' '/share/icons/')
check "" "${always[@]}"
check tone.mp3 "${always[@]}"
check tone.flac "${always[@]}"
echo "PASS"
