#!/usr/bin/env bash
# The real player's windows as the window manager sees them (Xvfb and
# openbox): the skinned file list is a tool window of the main window
# (transient for it, a utility window: no taskbar entry of its own); the
# main window is a normal window of its own. (Its shape on the server is
# checked by test_shape_x11.)
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# A store that shows the file list at start-up.
mkdir -p "$XDG_CONFIG_HOME/orvids-media-player"
printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
    "[HKEY_CURRENT_USER\\Software\\Orvid's Software\\Orvid's Media Player]" \
    '"CD"=dword:00000000' '"autostart"=dword:00000000' '"loop"=dword:00000000' \
    '"tray"=dword:00000000' '"remfile"=dword:00000000' '"filelist"=dword:00000001' '' \
    >"$XDG_CONFIG_HOME/orvids-media-player/registry.reg"

"$program" >"$work/out.log" 2>&1 &
pid=$!
wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
wait_for 20 shown '^File List$' || fail "the file list did not appear"
main=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
list=$(xdotool search --onlyvisible --name '^File List$' | head -n1)

# xdotool gives the client window; xprop names windows in hex.
main_hex=$(printf '0x%x' "$main")
transient=$(xprop -id "$list" WM_TRANSIENT_FOR)
case "$transient" in
    *"window id # $main_hex"*) ;;
    *) fail "the file list is not transient for the main window ($main_hex): $transient" ;;
esac
type=$(xprop -id "$list" _NET_WM_WINDOW_TYPE)
case "$type" in
    *_NET_WM_WINDOW_TYPE_UTILITY*) ;;
    *) fail "the file list is not a utility window: $type" ;;
esac
main_type=$(xprop -id "$main" _NET_WM_WINDOW_TYPE)
case "$main_type" in
    *_NET_WM_WINDOW_TYPE_NORMAL*) ;;
    *) fail "the main window is not a normal window: $main_type" ;;
esac
case "$(xprop -id "$main" WM_TRANSIENT_FOR)" in
    *"window id"*) fail "the main window is transient for another window" ;;
esac

kill "$pid"
wait "$pid" 2>/dev/null || true
pid=""
echo "ok"
