#!/usr/bin/env bash
# Runs a command under a private Xvfb server, with a window manager unless
# --no-wm is given. Usage: run-under-x.sh [--no-wm] [--scale N] command...
set -euo pipefail
wm=1
if [ "${1:-}" = "--no-wm" ]; then wm=0; shift; fi
tmp=$(mktemp -d)
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
mkfifo "$tmp/fd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset +extension SHAPE \
    3>"$tmp/fd" >"$tmp/xvfb.log" 2>&1 &
x_pid=$!
read -r -t 20 display <"$tmp/fd" || { cat "$tmp/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
if [ "$wm" = 1 ]; then
    mkdir -p "$tmp/config"
    XDG_CONFIG_HOME="$tmp/config" openbox --sm-disable >"$tmp/wm.log" 2>&1 &
    wm_pid=$!
    # Wait until the window manager owns the screen.
    for _ in $(seq 1 100); do
        if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
        sleep 0.05
    done
fi
set +e
"$@"
status=$?
exit $status
