#!/usr/bin/env bash
# Takes the screenshot named in the AppStream metadata: the built player's
# skinned main window playing a short tone, the mouse over Pause so the
# status line shows its hint, cropped from a private X screen.
# Usage: desktop/take-screenshots.sh [BUILD_DIR]   (default: build)
# Writes desktop/screenshots/main-window.png.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
if [ -z "${OMP_SCREENSHOT_UNDER_X:-}" ]; then
    exec env OMP_SCREENSHOT_UNDER_X=1 "$here/../tests/run-under-x.sh" bash "$0" "$build"
fi

tmp=$(mktemp -d)
cleanup() {
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# A fresh user: no settings, no bus, silent output.
export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_RUNTIME_DIR=$tmp/run
export ORVIDS_AUDIO_OUTPUT=null
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

/usr/bin/python3 - "$tmp/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10))) for i in range(22050 * 60)))
PY

"$build/orvids-media-player" "$tmp/tone.wav" >"$tmp/player.log" 2>&1 &
player=$!
window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { cat "$tmp/player.log" >&2; echo "no main window" >&2; exit 1; }
# The splash goes by itself; let it and the first ticks pass.
sleep 4

info=$(xwininfo -id "$window")
x=$(sed -n 's/.*Absolute upper-left X: *\([-0-9]*\).*/\1/p' <<<"$info")
y=$(sed -n 's/.*Absolute upper-left Y: *\([-0-9]*\).*/\1/p' <<<"$info")
w=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
h=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
# Over Pause (the transport row starts at 11, 55; Pause at 32 in it).
xdotool mousemove $((x + 11 + 32 + 15)) $((y + 55 + 10))
sleep 1

mkdir -p "$here/screenshots"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$here/screenshots/main-window.png"
echo "wrote $here/screenshots/main-window.png (${w}x${h})"
