#!/usr/bin/env bash
# The player as a new user meets it, under a real X server: the splash comes
# and goes, the main window shows, hints reach the status line, and the "x"
# button, the system menu's Close and Alt+F4 each end it with status 0.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }


status_line() { import -window "$wid" -crop 265x14+8+100 +repage rgb:- | md5sum; }

start_player() {
    "$program" >"$work/out.log" 2>&1 &
    pid=$!
    wait_for 30 bash -c "xdotool search --onlyvisible --name \"^Orvid's Media Player\$\" >/dev/null" \
        || fail "the main window did not appear"
    wait_for 20 splash_gone || fail "the splash did not go"
    wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
}

# Waits for the player to end and checks its status.
expect_exit_0() {
    local what=$1
    wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "$what did not end the program"
    local status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "$what ended the program with status $status"
    pid=""
}


# 1. Splash, hints, the "x" button.
start_player
read -r w h < <(xwininfo -id "$wid" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$w" = 274 ] && [ "$h" = 117 ] || fail "main window is ${w}x${h}, not 274x117"
xdotool mousemove --window "$wid" 150 50
sleep 0.3
empty=$(status_line)
xdotool mousemove --window "$wid" 17 35
wait_for 5 bash -c "[ \"\$(import -window $wid -crop 265x14+8+100 +repage rgb:- | md5sum)\" != \"$empty\" ]" \
    || fail "hovering Open File wrote no hint"
xdotool mousemove --window "$wid" 150 50
wait_for 5 bash -c "[ \"\$(import -window $wid -crop 265x14+8+100 +repage rgb:- | md5sum)\" = \"$empty\" ]" \
    || fail "the bare window did not clear the status line"
xdotool mousemove --window "$wid" 261 11 click 1
expect_exit_0 'the "x" button'

# 2. The system menu's Close.
start_player
xdotool mousemove --window "$wid" 8 11 click 1
sleep 1
xdotool key Up
sleep 0.3
xdotool key Return
expect_exit_0 "the system menu's Close"

# 3. Alt+F4.
start_player
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus --sync "$wid"
xdotool key alt+F4 2>/dev/null || true
expect_exit_0 "Alt+F4"
echo "e2e shell: all good"
