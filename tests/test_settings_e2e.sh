#!/usr/bin/env bash
# The built player with a real settings file, under a real X server: a
# hand-written file is honoured (the file list window comes back) and kept
# (its comment and a value the player does not know survive the shutdown);
# a first start without a file writes the six values at its shutdown.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
config=${XDG_CONFIG_HOME:?}/orvids-media-player
file=$config/registry.reg
work=$(mktemp -d)
trap 'if [ -n "${pid:-}" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; [ -f "$file" ] && cat "$file" >&2; exit 1; }


start_player() {
    "$program" >"$work/out.log" 2>&1 &
    pid=$!
    wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
    wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
    wait_for 20 splash_gone || fail "the splash did not go"
}
quit_player() {
    xdotool mousemove --window "$wid" 261 11 click 1
    wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "the x button did not end the program"
    local status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "the program ended with status $status"
    pid=""
}
has_line() { grep -qxF -- "$1" "$file" || fail "no line $1"; }

# 1. A file written by hand.
mkdir -p "$config"
cat >"$file" <<'REG'
Windows Registry Editor Version 5.00

; written by hand
[HKEY_CURRENT_USER\Software\Orvid's Software\Orvid's Media Player]
"CD"=dword:00000002
"autostart"=dword:00000000
"loop"=dword:00000001
"tray"=dword:00000000
"remfile"=dword:00000000
"filelist"=dword:00000001
"unknown"=hex(7):41,00,00,00,00,00

REG
start_player
wait_for 10 shown '^File List$' || fail "the file list window did not come back"
quit_player
has_line '; written by hand'
has_line '"unknown"=hex(7):41,00,00,00,00,00'
has_line '"CD"=dword:00000002'
has_line '"loop"=dword:00000001'
has_line '"filelist"=dword:00000001'
! grep -q '"filename"' "$file" || fail "filename written with Remember Filename clear"

# 2. A first start: nothing shown, six values at shutdown.
rm -f "$file"
start_player
sleep 1
! shown '^File List$' || fail "the file list window shows on the first start"
[ ! -e "$file" ] || fail "the first start wrote settings before any close"
quit_player
[ "$(grep -c '^"' "$file")" = 6 ] || fail "not six values after the first shutdown"
for v in '"filelist"=dword:00000000' '"CD"=dword:00000000' '"autostart"=dword:00000000' \
         '"loop"=dword:00000000' '"tray"=dword:00000000' '"remfile"=dword:00000000'; do
    has_line "$v"
done
echo "settings e2e: all good"
