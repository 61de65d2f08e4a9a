#!/usr/bin/env bash
# The built player's one-per-user-and-display rule, with real X servers and a
# second local user:
#  - players on two displays run side by side; a launch on a display hands
#    its file to that display's player, ends with 0 when it plays, with 1 and
#    the reason when it cannot, and completes its startup notification; a
#    launch during the box of a failed open waits for it; launches at once
#    each hand over and hear the truth; a name that is not UTF-8 is refused
#    with the reason;
#  - without XDG_RUNTIME_DIR, in a shared temporary folder where another user
#    planted a lock and a socket, the player starts and uses a folder of its
#    own; a folder planted under that name is refused and the player runs on
#    its own.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/*.log; do [ -f "$f" ] && sed "s|^|  $(basename "$f"): |" "$f" >&2; done
    exit 1
}
ms() { echo $(($(date +%s%N) / 1000000)); }

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 "$work/tone.wav"
mkdir "$work/bad"
printf 'ID3\003\000\000\000\000\000\000 not a sound at all' >"$work/bad/broken.mp3"
for i in $(seq 1 10); do cp "$work/tone.wav" "$work/tone$i.wav"; done

# A second X server beside the one the test runs on.
mkfifo "$work/fd"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/fd" >/dev/null 2>&1 &
pids+=($!)
read -r -t 20 second_display <"$work/fd" || fail "the second Xvfb did not start"
first_display=$DISPLAY
second_display=":$second_display"

# Waits until the display shows the main window.
main_shown() { DISPLAY=$1 xdotool search --onlyvisible --name "^Orvid's Media Player\$" >/dev/null 2>&1; }
splash_gone_on() { ! DISPLAY=$1 xdotool search --onlyvisible --name '^Splash Form$' >/dev/null 2>&1; }
start_on() {  # display, log name
    DISPLAY=$1 "$program" >"$work/$2.log" 2>&1 &
    pids+=($!)
    wait_for 30 main_shown "$1" || fail "no main window on $1"
    wait_for 20 splash_gone_on "$1" || fail "the splash did not go on $1"
}

# 1. One player per display.
start_on "$first_display" first
first_pid=${pids[-1]}
start_on "$second_display" second
second_pid=${pids[-1]}
kill -0 "$first_pid" && kill -0 "$second_pid" || fail "the players do not run side by side"

# A launch on the first display plays there, ends with 0, and says the
# launcher's startup is complete.
DISPLAY=$first_display xev -root -event property >"$work/xev.out" 2>/dev/null &
xev_pid=$!
pids+=($xev_pid)
sleep 0.5
status=0
DISPLAY=$first_display DESKTOP_STARTUP_ID="launcher-$$_TIME0" "$program" "$work/tone.wav" \
    >"$work/launch.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the launch of a file that plays ended with $status"
sleep 0.5
kill "$xev_pid" 2>/dev/null || true
grep -q "_NET_STARTUP_INFO_BEGIN" "$work/xev.out" || fail "the launch sent no startup message"
grep -q "Orvid" "$work/second.log" && fail "the second display's player heard the launch"

# A file that does not play: status 1 and why; the box is the player's.
status=0
DISPLAY=$first_display "$program" "$work/bad/broken.mp3" >"$work/bad.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "the launch of a broken file ended with $status"
grep -q "broken.mp3" "$work/bad.log" || fail "the launch does not say why: $(cat "$work/bad.log")"
DISPLAY=$first_display wait_for 10 shown '^Error$' || fail "the player showed no Error box"

# A launch while that box is up waits until the open that failed has ended
# (OK), then plays its file; nothing acts inside the open, so no box follows.
DISPLAY=$first_display "$program" "$work/tone.wav" >"$work/during.log" 2>&1 &
during_pid=$!
pids+=($during_pid)
sleep 1.5
kill -0 "$during_pid" 2>/dev/null || fail "the launch did not wait for the box: $(cat "$work/during.log")"
box=$(DISPLAY=$first_display xdotool search --onlyvisible --name '^Error$' | head -n1)
DISPLAY=$first_display xdotool windowactivate --sync "$box" 2>/dev/null || true
DISPLAY=$first_display xdotool key Return
status=0
wait "$during_pid" || status=$?
[ "$status" = 0 ] || fail "the launch after the box ended with $status"
sleep 1
boxes=$({ DISPLAY=$first_display xdotool search --onlyvisible --name "^Orvid's Media Player\$" 2>/dev/null || true
          DISPLAY=$first_display xdotool search --onlyvisible --name '^Error$' 2>/dev/null || true; } | grep -c . || true)
[ "$boxes" = 1 ] || fail "$((boxes - 1)) boxes after the box of the failed open: $(grep -h ': ' "$work/first.log" | tail -3)"

# Ten launches at once, each with a file that plays: each hands it over
# (none runs a player of its own) and hears that it plays.
for round in 1 2; do
    launches=()
    for i in $(seq 1 10); do
        DISPLAY=$first_display "$program" "$work/tone$i.wav" >"$work/at-once-$round-$i.log" 2>&1 &
        launches+=($!)
    done
    for i in $(seq 1 10); do
        status=0
        wait "${launches[$((i - 1))]}" || status=$?
        [ "$status" = 0 ] || fail "launch $i of round $round at once ended with $status: $(cat "$work/at-once-$round-$i.log")"
        [ ! -s "$work/at-once-$round-$i.log" ] || fail "launch $i of round $round: $(cat "$work/at-once-$round-$i.log")"
    done
done

# A name whose bytes are not UTF-8 cannot be carried to the player: the
# launch says why and ends with 1.
odd=$(printf '%s/b\377.wav' "$work")
cp "$work/tone.wav" "$odd"
status=0
DISPLAY=$first_display "$program" "$odd" >"$work/odd.log" 2>&1 || status=$?
[ "$status" = 1 ] || fail "the launch of a name that is not UTF-8 ended with $status"
grep -q "not UTF-8" "$work/odd.log" || fail "the launch does not say why: $(cat "$work/odd.log")"
kill -KILL "$first_pid" "$second_pid" 2>/dev/null || true

# 2. A shared temporary folder without XDG_RUNTIME_DIR.
if [ "$(id -u)" != 0 ] || ! setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    echo "SKIP the planted lock and folder: acting as another user needs root"
    echo "instance e2e: all good"
    exit 0
fi
shared=$work/shared
mkdir -m 1777 "$shared"
uid=$(id -u)
as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 - \
    "$shared/orvids-media-player-$uid.socket" >/dev/null 2>&1 <<'PY' &
import socket, sys, time
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1]); s.listen(1)
open(sys.argv[1] + ".lock", "w").write("1\norvids-media-player\n")
time.sleep(60)
PY
pids+=($!)
wait_for 10 test -S "$shared/orvids-media-player-$uid.socket" || fail "the planted socket is missing"
start=$(ms)
env -u XDG_RUNTIME_DIR TMPDIR="$shared" DISPLAY="$first_display" "$program" >"$work/shared.log" 2>&1 &
pids+=($!)
shared_pid=${pids[-1]}
wait_for 30 main_shown "$first_display" || fail "no main window with a planted lock and socket"
echo "start beside a planted lock and socket: $(($(ms) - start)) ms to the main window"
own=$shared/orvids-media-player-$uid
[ "$(stat -c '%u %a' "$own")" = "$uid 700" ] || fail "no private folder: $(stat -c '%u %a' "$own" 2>&1)"
ls "$own"/*.socket >/dev/null 2>&1 || fail "the player does not listen in its own folder"
status=0
env -u XDG_RUNTIME_DIR TMPDIR="$shared" DISPLAY="$first_display" "$program" "$work/tone.wav" \
    >"$work/shared-launch.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the hand-over in the private folder ended with $status"
kill -KILL "$shared_pid" 2>/dev/null || true
wait "$shared_pid" 2>/dev/null || true
wait_for 10 bash -c "! DISPLAY=$first_display xdotool search --onlyvisible --name \"^Orvid's Media Player\\\$\" >/dev/null 2>&1" ||
    fail "the window of the killed player stays"

# The private folder's name taken by the other user: refused, the player runs.
rm -rf "$own"
as_other mkdir -m 777 "$own"
start=$(ms)
env -u XDG_RUNTIME_DIR TMPDIR="$shared" DISPLAY="$first_display" "$program" >"$work/planted.log" 2>&1 &
pids+=($!)
wait_for 30 main_shown "$first_display" || fail "no main window with a planted folder"
echo "start beside a planted folder: $(($(ms) - start)) ms to the main window"
wait_for 10 grep -q "belongs to another user" "$work/planted.log" || fail "the planted folder is not named"
grep -q "running on its own" "$work/planted.log" || fail "no word of running on its own"
echo "instance e2e: all good"
