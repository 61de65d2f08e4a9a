#!/usr/bin/env bash
# A new user's audio CD, under a real X server: with ORVIDS_CD_DEVICE naming
# a disc image, a click on the "CD Player Mode" button of the built player
# opens the disc, shows the readout and the readout counts on.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; [ -f "$work/out.log" ] && cat "$work/out.log" >&2; exit 1; }


# Two tracks of 4 s: raw 16-bit stereo 44.1 kHz PCM and its cue sheet.
sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw t1.raw synth 4 sine 440
sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw t2.raw synth 4 sine 660
cat t1.raw t2.raw >disc.bin
cat >disc.cue <<'CUE'
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:04:00
CUE
export ORVIDS_CD_DEVICE=$work/disc.cue

"$program" >"$work/out.log" 2>&1 &
pid=$!
wait_for 30 bash -c "xdotool search --onlyvisible --name \"^Orvid's Media Player\$\" >/dev/null" \
    || fail "the main window did not appear"
wait_for 20 bash -c "! xdotool search --onlyvisible --name '^Splash Form\$' >/dev/null 2>&1" \
    || fail "the splash did not go"
wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)

readout() { import -window "$wid" -crop 99x13+172+102 +repage rgb:- | md5sum; }
disc_open() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q "$work/disc.bin"; }

disc_open && fail "the disc is open before CD mode"
hidden=$(readout)
# The "CD Player Mode" button: 23x22 at (58, 24) in the window.
xdotool mousemove --window "$wid" 69 35 click 1
xdotool mousemove --window "$wid" 150 50
wait_for 20 disc_open || fail "CD Player Mode did not open the disc"
wait_for 20 bash -c "[ \"\$(import -window $wid -crop 99x13+172+102 +repage rgb:- | md5sum)\" != \"$hidden\" ]" \
    || fail "the readout did not show"
first=$(readout)
wait_for 20 bash -c "[ \"\$(import -window $wid -crop 99x13+172+102 +repage rgb:- | md5sum)\" != \"$first\" ]" \
    || fail "the readout does not count"
second=$(readout)
wait_for 20 bash -c "[ \"\$(import -window $wid -crop 99x13+172+102 +repage rgb:- | md5sum)\" != \"$second\" ]" \
    || fail "the readout stopped counting"
grep -q "There is no" "$work/out.log" && fail "an error was reported"

# The "x" button ends the program.
xdotool mousemove --window "$wid" 261 11 click 1
wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "the x button did not end the program"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
echo "PASS"
