#!/usr/bin/env bash
# Bus calls are taken in turns: one caller floods the built player with
# 10 000 MPRIS calls at once (GetAll of the player, the costliest read);
# another caller's calls, made one at a time meanwhile, each wait a small
# part of the time the flood takes, not the flood (taken in the order they
# came, the first waited for most of it), and the whole flood is answered.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
flood=${OMP_BINARY_DIR:?}/tests/busflood
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null || true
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
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=60" -ac 1 -ar 22050 "$work/tone.wav"
"$program" "$work/tone.wav" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wait_for 20 splash_gone || fail "the splash did not go"
name=org.mpris.MediaPlayer2.orvids_media_player
on_bus() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
               --method org.freedesktop.DBus.NameHasOwner "$name" 2>/dev/null | grep -q true; }
wait_for 20 on_bus || fail "the player did not take its bus name"

"$flood" "$name" 10000 getall >"$work/flood.log" 2>&1 || { cat "$work/flood.log" >&2; fail "the flood or a probe was not answered"; }
cat "$work/flood.log"
slowest=$(sed -n 's/^probe .* slowest \([0-9]*\)[.0-9]* ms.*/\1/p' "$work/flood.log")
[ -n "$slowest" ] || fail "no probe was made during the flood"
total=$(sed -n 's/^flood .* answered in \([0-9]*\) ms.*/\1/p' "$work/flood.log")
[ "$slowest" -lt 1000 ] || fail "another caller waited $slowest ms during the flood"
[ $((slowest * 5)) -lt "$total" ] ||
    fail "another caller waited $slowest ms of the flood's $total ms: not its turn"
# The player still answers and plays.
gdbus call --session --timeout 5 --dest "$name" --object-path /org/mpris/MediaPlayer2 \
    --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
    grep -q Playing || fail "the player does not play after the flood"
echo "another caller is answered in turn during a flood"
