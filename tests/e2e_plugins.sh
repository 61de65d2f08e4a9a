#!/usr/bin/env bash
# The player as a new user meets it, under a real X server: alone in its
# folder the launch row shows only About, at the row's left edge; with the
# viewer beside it (the default build puts pictor.exe there) the viewer's
# button sits at the left edge with About 26 px right of it, and a click
# opens the viewer on the pictures of the player's current folder. With the
# example lens beside it as well, the lens opens from its button.
# Screenshots are kept in <build>/tests/e2e_plugins/.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
program=${OMP_PROGRAM:?}
build=${OMP_BINARY_DIR:?}
shots=$build/tests/e2e_plugins
work=$(mktemp -d)
cleanup() {
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    [ -n "${viewer:-}" ] && kill "$viewer" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }


start_player() {
    "$work/prog/orvids-media-player" >"$work/out.log" 2>&1 &
    pid=$!
    wait_for 30 shown "^Orvid's Media Player\$" || fail "the main window did not appear"
    wait_for 20 splash_gone || fail "the splash did not go"
    wid=$(xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -n1)
    xdotool mousemove 1000 900
    sleep 0.5
}

stop_player() {
    xdotool mousemove --window "$wid" 261 11 click 1
    wait_for 20 bash -c "! kill -0 $pid 2>/dev/null" || fail "the player did not close"
    wait "$pid" || true
    pid=""
}

# Which 26-px slots of the launch row (left 110, top 24, 113 x 22) show a
# button, e.g. "1000"; also writes the first slot's pixels to $2.
launch_slots() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
from PIL import Image
shot = Image.open(sys.argv[1]).convert("RGB")
slots = ""
for i in range(4):
    box = (110 + 26 * i, 24, 110 + 26 * i + 23, 46)
    colours = shot.crop(box).getcolors(1 << 16)
    slots += "1" if len(colours) > 1 or colours[0][1] != (0, 0, 0) else "0"
    if i == 0:
        shot.crop(box).save(sys.argv[2])
print(slots)
PY
}

mkdir -p "$work/prog" "$work/pictures" "$shots"
cp "$program" "$work/prog/"
cp -r "$build/skins" "$work/prog/"
convert -size 64x48 xc:red "$work/pictures/a.png"
convert -size 48x64 xc:blue "$work/pictures/b.jpg"
cd "$work/pictures"

# 1. Nothing beside the program: About alone, at the left edge.
start_player
import -window "$wid" "$shots/alone.png"
slots=$(launch_slots "$shots/alone.png" "$work/about.png")
[ "$slots" = 1000 ] || fail "alone, the launch row shows slots $slots, not 1000"
stop_player

# 2. The viewer beside it: viewer at the left edge, About 26 px right.
cp "$build/pictor.exe" "$work/prog/"
start_player
import -window "$wid" "$shots/viewer.png"
slots=$(launch_slots "$shots/viewer.png" "$work/first.png")
[ "$slots" = 1100 ] || fail "with the viewer, the launch row shows slots $slots, not 1100"
/usr/bin/python3 - "$shots/viewer.png" "$work/about.png" <<'PY' || fail "About is not 26 px right"
import sys
from PIL import Image, ImageChops
shot = Image.open(sys.argv[1]).convert("RGB").crop((136, 24, 159, 46))
about = Image.open(sys.argv[2]).convert("RGB")
sys.exit(0 if ImageChops.difference(shot, about).getbbox() is None else 1)
PY

# 3. Its button opens the viewer on the current folder; End steps to the last.
xdotool mousemove --window "$wid" 121 35 click 1
wait_for 30 shown '^a\.png \(1/2\)$' || fail "the viewer did not open on a.png"
vwid=$(xdotool search --onlyvisible --name '^a\.png \(1/2\)$' | head -n1)
viewer=$(xdotool getwindowpid "$vwid")
xdotool windowactivate --sync "$vwid" 2>/dev/null || xdotool windowfocus --sync "$vwid"
xdotool key End
wait_for 10 shown '^b\.jpg \(2/2\)$' || fail "End did not show b.jpg"
import -window "$(xdotool search --onlyvisible --name '^b\.jpg \(2/2\)$' | head -n1)" \
    "$shots/pictor.png"
kill -0 "$pid" || fail "the player ended with the viewer's start"
xdotool key Escape
wait_for 10 bash -c "! kill -0 $viewer 2>/dev/null" || fail "Escape did not close the viewer"
viewer=""
stop_player

# 4. The example lens beside it too: Lenzor, viewer, About side by side, and
# the lens (which asks the player's exported GetVersion) opens.
cp "$build/examples/lenzor.dll" "$work/prog/"
start_player
import -window "$wid" "$shots/lens.png"
slots=$(launch_slots "$shots/lens.png" "$work/first.png")
[ "$slots" = 1110 ] || fail "with lens and viewer, the launch row shows slots $slots, not 1110"
xdotool mousemove --window "$wid" 121 35 click 1
wait_for 30 shown '^Lenzor \(player 10\)$' || fail "the lens did not open"
kill -0 "$pid" || fail "the player ended with the lens"
stop_player
echo "e2e plugins: all good"
