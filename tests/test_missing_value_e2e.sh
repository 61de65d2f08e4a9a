#!/usr/bin/env bash
# The built player under a real X server with a store that lost a value
# ("filelist", as when the program once ended without its orderly close):
# the box names the value, the start goes on, and the next close writes the
# remembered file back whole, with "filelist" added.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
config=${XDG_CONFIG_HOME:?}/orvids-media-player
file=$config/registry.reg
work=$(mktemp -d)
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; [ -f "$file" ] && cat "$file" >&2; exit 1; }

ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=30" -ac 1 -ar 22050 "$work/tone.wav"

mkdir -p "$config"
cat >"$file" <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]
"CD"=dword:00000001
"autostart"=dword:00000000
"loop"=dword:00000000
"tray"=dword:00000000
"remfile"=dword:00000001
"filename"="$work/tone.wav"

REG

"$program" >"$work/out.log" 2>"$work/err.log" &
pid=$!
# The box comes during the start, before the main window shows; it shares
# the program's title and is modal.
modal_box() {
    local w
    for w in $(xdotool search --onlyvisible --name "^Orvid's Media Player\$" 2>/dev/null); do
        if xprop -id "$w" _NET_WM_STATE WM_TRANSIENT_FOR 2>/dev/null |
            grep -q '_NET_WM_STATE_MODAL\|window id'; then
            echo "$w"
            return 0
        fi
    done
    return 1
}
wait_for 30 modal_box >/dev/null || fail "no box for the missing value: $(cat "$work/err.log")"
grep -q "Failed to get data for 'filelist'" "$work/err.log" ||
    fail "the box does not name filelist: $(cat "$work/err.log")"
box=$(modal_box)
xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
wait_for 10 bash -c "! xprop -id $box WM_STATE 2>/dev/null | grep -q Normal" || fail "the box did not go"
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
wait_for 20 splash_gone || fail "the splash did not go"

xdotool mousemove --window "$wid" 261 11 click 1
wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "the x button did not end the program"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
grep -qxF "\"filename\"=\"$work/tone.wav\"" "$file" || fail "the remembered file was not kept"
grep -qxF '"filelist"=dword:00000000' "$file" || fail "filelist not written"
grep -qxF '"CD"=dword:00000001' "$file" || fail "CD not kept"
echo "missing value e2e: all good"
