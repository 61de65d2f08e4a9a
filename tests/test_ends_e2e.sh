#!/usr/bin/env bash
# The built player under a real X server, ended from outside and with a store
# it cannot write:
#  - SIGTERM, SIGINT and SIGHUP close it as its "x" button does, so the
#    settings are written and it ends with status 0;
#  - a second signal while that close is held up (its error box is open)
#    ends it at once;
#  - a store that cannot be written (a settings folder that became a file, a
#    read-only folder, a full file system): the first close shows the box and
#    the window stays, the second close ends the program without writing;
#  - every box also puts a line on standard error with its cause;
#  - a FIFO where the store should be (or a symlink to one) is set aside at
#    start-up with a box that names it, and SIGTERM still ends the player;
#  - without a session bus, the desktop's settings backend (dconf) is left
#    alone, so no dconf service is started that outlives the player.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
config=${XDG_CONFIG_HOME:?}/orvids-media-player
file=$config/registry.reg
work=$(mktemp -d)
trap 'if [ -n "${pid:-}" ]; then kill -KILL "$pid" 2>/dev/null || true; fi; rm -rf "$work" "$config.away"' EXIT
cd "$work"

fail() {
    echo "FAIL: $*" >&2
    [ -f "$file" ] && cat "$file" >&2
    [ -f "$work/err.log" ] && sed 's/^/  stderr: /' "$work/err.log" >&2
    exit 1
}

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 "$work/tone.wav"
printf 'ID3\003\000\000\000\000\000\000 not a sound at all' >"$work/broken.mp3"

write_settings() {
    rm -rf "$config"
    mkdir -p "$config"
    cat >"$file" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Orvid's Software\Orvid's Media Player]
"CD"=dword:00000000
"autostart"=dword:00000000
"loop"=dword:00000000
"tray"=dword:00000000
"remfile"=dword:00000001
"filelist"=dword:00000001

REG
}

# Starts the player (through the wrapper in $1, if any) on tone.wav and waits
# until it shows the file list with the tone selected and the splash is gone.
start_player() {
    local wrapper=("$@")
    "${wrapper[@]}" "$program" "$work/tone.wav" >"$work/out.log" 2>"$work/err.log" &
    pid=$!
    wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
    wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
    wait_for 20 shown '^File List$' || fail "the file list window did not come back"
    wait_for 20 splash_gone || fail "the splash did not go"
    sleep 0.5  # the hand-over of tone.wav runs from the loop
}
ended() { ! kill -0 "$pid" 2>/dev/null; }
# Waits for the end and checks its status.
expect_end() {
    local want=$1 why=$2 status=0
    wait_for 10 ended || fail "$why: the program did not end"
    wait "$pid" || status=$?
    pid=""
    [ "$status" = "$want" ] || fail "$why: the program ended with status $status, not $want"
}
# The box captioned with the program's title: a second window of that name.
box_id() {
    xdotool search --onlyvisible --name "^Orvid's Media Player\$" 2>/dev/null | grep -vx "$wid" | head -n1
}
box_shown() { [ -n "$(box_id)" ]; }
dismiss_box() {
    local box
    box=$(box_id)
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    wait_for 5 bash -c "[ \"\$(xdotool getactivewindow 2>/dev/null)\" = $box ]" || true
    xdotool key Return
    wait_for 10 bash -c "! xdotool search --onlyvisible --name \"^Orvid's Media Player\\\$\" | grep -vx $wid | grep -q ." ||
        fail "the box did not go"
}
click_close() { xdotool mousemove --window "$wid" 261 11 click 1; }
logged() { grep -qF -- "$1" "$work/err.log"; }

# 1. Each end signal writes the settings as the close button does.
for signal in TERM INT HUP; do
    write_settings
    start_player
    kill -s "$signal" "$pid"
    expect_end 0 "SIG$signal"
    grep -qxF '"filelist"=dword:00000001' "$file" || fail "SIG$signal: no filelist = 1"
    grep -qxF "\"filename\"=\"$work/tone.wav\"" "$file" || fail "SIG$signal: filename not written"
done

# 2. A second signal while the close waits on its error box ends the program.
write_settings
start_player
mv "$config" "$config.away" && touch "$config"
kill -TERM "$pid"
wait_for 10 box_shown || fail "the failing close showed no box"
kill -0 "$pid" || fail "the program ended at the first signal of a failing close"
kill -TERM "$pid"
expect_end 143 "the second SIGTERM"
rm -f "$config"; mv "$config.away" "$config"

# 3. A store that cannot be written: told once, then the close goes through.
# Each row: its name, the wrapper that runs the player, what makes the store
# unwritable once it runs, the reason the log gives.
mounts=1
if ! unshare -m --propagation private true 2>/dev/null ||
   ! unshare -m --propagation private bash -c "mount -t tmpfs -o size=64k tmpfs '$work'" 2>/dev/null; then
    mounts=0
fi
readonly_wrapper=(unshare -m --propagation private bash -c
    'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"' _ "$config")
full_wrapper=(unshare -m --propagation private bash -c
    'cp "$1/registry.reg" /tmp/reg.$$ && mount -t tmpfs -o size=64k tmpfs "$1" &&
     mv /tmp/reg.$$ "$1/registry.reg" && { head -c 1M /dev/zero >"$1/filler" 2>/dev/null || true; } &&
     shift && exec "$@"' _ "$config")
for row in "folder-is-a-file" "read-only" "full"; do
    write_settings
    before=$(cat "$file")
    case $row in
        folder-is-a-file) start_player; mv "$config" "$config.away" && touch "$config"
                          reason="Not a directory" ;;
        read-only|full)
            if [ "$mounts" = 0 ]; then
                echo "SKIP $row: this machine lets the test mount nothing (unshare/mount refused)"
                continue
            fi
            if [ "$row" = read-only ]; then start_player "${readonly_wrapper[@]}"; reason="Read-only file system"
            else start_player "${full_wrapper[@]}"; reason="No space left on device"; fi ;;
    esac
    click_close
    wait_for 10 box_shown || fail "$row: the first failing close showed no box"
    logged "Failed to set data for 'filename'" || fail "$row: the box was not logged"
    logged "$reason" || fail "$row: the log does not say '$reason'"
    dismiss_box
    shown "^Orvid's Media Player\$" || fail "$row: the window did not stay after the first close"
    kill -0 "$pid" || fail "$row: the program ended at the first failing close"
    click_close
    expect_end 0 "$row: the second close"
    if [ "$row" = folder-is-a-file ]; then
        rm -f "$config"; mv "$config.away" "$config"
    fi
    [ "$(cat "$file")" = "$before" ] || fail "$row: the store changed"
    logged "ending without saving the settings" || fail "$row: the end without saving is not logged"
done

# 4. The "Error opening file" box names the file and the device's reason.
write_settings
"$program" "$work/broken.mp3" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown '^Error$' || fail "no Error box for a broken file"
grep -F "Error: Error opening file" "$work/err.log" | grep -qF "$work/broken.mp3" ||
    fail "the Error box's line does not name the file"
line=$(grep -F "Error opening file" "$work/err.log")
[ "${#line}" -gt $((${#work} + 60)) ] || fail "the Error box's line gives no reason: $line"
kill -TERM "$pid"
expect_end 0 "SIGTERM with the Error box open"
# 5. A FIFO, or a symlink to one, where the store should be: the start-up
# reads nothing from it, says so once, and the end signal writes a fresh store.
for row in fifo symlink; do
    rm -rf "$config"; mkdir -p "$config"
    if [ "$row" = fifo ]; then mkfifo "$file"; else mkfifo "$work/elsewhere.fifo"; ln -s "$work/elsewhere.fifo" "$file"; fi
    "$program" >"$work/out.log" 2>"$work/err.log" &
    pid=$!
    wid=none
    wait_for 30 box_shown || fail "$row: no box for the store that is a FIFO"
    logged "is not a regular file but a FIFO" || fail "$row: the log does not say it is a FIFO"
    logged "$file" || fail "$row: the log does not name the store"
    # The box comes before the main window does.
    box=$(box_id)
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Return
    wait_for 10 bash -c "! xdotool search --onlyvisible --name \"^Orvid's Media Player\\\$\" | grep -qx $box" ||
        fail "$row: the box did not go"
    wait_for 30 shown "^Orvid's Media Player\$" || fail "$row: the main window did not appear"
    wait_for 20 splash_gone || fail "$row: the splash did not go"
    kill -TERM "$pid"
    expect_end 0 "$row: SIGTERM"
    [ -f "$file" ] && [ ! -L "$file" ] || fail "$row: no fresh store written"
    grep -qxF '"filelist"=dword:00000000' "$file" || fail "$row: the close wrote no settings"
    ls "$config" | grep -q '^registry.reg.corrupt-' || fail "$row: the FIFO was not kept aside"
    rm -f "$work/elsewhere.fifo"
done
# 6. No session bus: nothing of the player's stays behind. dconf would
# start its service (and a bus for it) for the autorun setting.
dconf_module=$(find /usr/lib -path '*gio/modules/libdconfsettings.so' -print -quit)
[ -n "$dconf_module" ] || fail "the desktop's settings backend (dconf-gsettings-backend) is missing"
left_behind() {
    local p
    for p in $(pgrep -x dconf-service || true); do
        if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "HOME=$HOME"; then
            echo "$p"
        fi
    done
}
[ -z "$(left_behind)" ] || fail "a dconf service of this home ran before the test"
write_settings
env -u DBUS_SESSION_BUS_ADDRESS -u GSETTINGS_BACKEND "$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "no bus: the main window did not appear"
wait_for 20 splash_gone || fail "no bus: the splash did not go"
sleep 1
kill -TERM "$pid"
expect_end 0 "no bus: SIGTERM"
sleep 0.5
stayed=$(left_behind)
[ -z "$stayed" ] || { kill $stayed 2>/dev/null || true; fail "no bus: a dconf service stayed behind"; }
echo "ends e2e: all good"
