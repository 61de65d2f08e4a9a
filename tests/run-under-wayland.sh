#!/usr/bin/env bash
# Runs a command under a private headless weston compositor, the Wayland
# counterpart of run-under-x.sh. Usage:
#   run-under-wayland.sh [--renderer pixman|gl] command...
# pixman (the default) is weston's CPU renderer, gl its GL renderer (Mesa's
# llvmpipe without a GPU). The compositor runs without animations and with
# its debug protocols, so weston-screenshooter can take the screen. The
# command gets WAYLAND_DISPLAY,
# QT_QPA_PLATFORM=wayland, OMP_WESTON_RENDERER, a private XDG_RUNTIME_DIR
# and no DISPLAY.
set -euo pipefail
renderer=pixman
if [ "${1:-}" = "--renderer" ]; then renderer=$2; shift 2; fi
case $renderer in
    pixman) use=--use-pixman ;;
    gl) use=--use-gl ;;
    *) echo "run-under-wayland.sh: unknown renderer $renderer" >&2; exit 2 ;;
esac
tmp=$(mktemp -d)
cleanup() {
    [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
# A runtime folder of its own, short: the compositor's socket and the
# player's hand-over socket live there, and a socket's path has at most
# 107 bytes.
export XDG_RUNTIME_DIR=$tmp/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=wayland-omp-$$
# No animation: tests read the screen's colours. Weston's own start-up fade
# runs once its shell client is ready, which on a loaded machine is after
# the player's windows are up; a screenshot then has every pixel darkened.
printf '[shell]\nstartup-animation=none\nanimation=none\nclose-animation=none\nfocus-animation=none\n' \
    >"$tmp/weston.ini"
weston --backend=headless-backend.so "$use" --width=1280 --height=1024 --idle-time=0 \
    --socket="$socket" --config="$tmp/weston.ini" --debug --log="$tmp/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for _ in $(seq 1 200); do
    [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
    cat "$tmp/weston.log" >&2
    echo "weston did not start" >&2
    exit 1
fi
export WAYLAND_DISPLAY=$socket
export QT_QPA_PLATFORM=wayland
export OMP_WESTON_RENDERER=$renderer
unset DISPLAY
set +e
"$@"
status=$?
exit $status
