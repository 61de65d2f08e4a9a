#!/usr/bin/env bash
# The installed player: install into a private prefix (and once more with
# DESTDIR), start it through a link to the launcher from another folder,
# check it found its skins (its window is shaped), hand it a file from a
# second launch (it plays it: MPRIS on a private session bus says so),
# raise it with a second bare launch, then uninstall by the manifest.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/e2e_lib.sh"
build=${OMP_BINARY_DIR:?}
tmp=$(mktemp -d)
keep_manifest "$build" "$tmp"

cleanup() {
    [ -n "${player:-}" ] && kill "$player" 2>/dev/null || true
    [ -n "${bus:-}" ] && kill "$bus" 2>/dev/null || true
    wait 2>/dev/null || true
    # Leave the build's own manifest as it was (a real `make install`).
    restore_manifest
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to 60 s for a command to succeed.
wait_for() {
    for _ in $(seq 1 600); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    fail "timed out waiting for: $* (player log: $(cat "$tmp/player.log" 2>/dev/null))"
}

installed_files() {
    local root=$1
    echo "$root/bin/orvids-media-player"
    echo "$root/lib/orvids-media-player/orvids-media-player"
    echo "$root/lib/orvids-media-player/skins/mpskin.bmp"
    echo "$root/lib/orvids-media-player/skins/mpfskin.bmp"
    echo "$root/share/applications/orvids-media-player.desktop"
    echo "$root/share/metainfo/io.github.orvids_media_player.metainfo.xml"
    for size in 16 22 24 32 48 64 128 256; do
        echo "$root/share/icons/hicolor/${size}x${size}/apps/orvids-media-player.png"
    done
    echo "$root/share/icons/hicolor/scalable/apps/orvids-media-player.svg"
    echo "$root/share/man/man1/orvids-media-player.1.gz"
    echo "$root/share/bash-completion/completions/orvids-media-player"
    echo "$root/share/zsh/vendor-completions/_orvids-media-player"
    echo "$root/share/doc/orvids-media-player/copyright"
    echo "$root/share/doc/orvids-media-player/changelog.gz"
    # The companion viewer, the example plugins and their header, when built.
    if [ -e "$build/pictor.exe" ]; then echo "$root/lib/orvids-media-player/pictor.exe"; fi
    for example in "$build"/examples/*.dll; do
        if [ -e "$example" ]; then echo "$root/lib/orvids-media-player/examples/${example##*/}"; fi
    done
    if [ -e "${OMP_SOURCE_DIR:?}/plugins/include/orvids/plugin.h" ]; then
        echo "$root/include/orvids/plugin.h"
    fi
}

# Staged install: everything lands under DESTDIR, nothing in the prefix.
DESTDIR=$tmp/stage cmake --install "$build" --prefix /opt/omp >/dev/null
for f in $(installed_files "$tmp/stage/opt/omp"); do [ -e "$f" ] || fail "staged: no $f"; done
DESTDIR=$tmp/stage cmake -P "$build/omp_uninstall.cmake" >/dev/null
left=$(find "$tmp/stage" -type f -o -type l)
[ -z "$left" ] || fail "left after a staged uninstall: $left"

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in $(installed_files "$prefix"); do [ -e "$f" ] || fail "no $f"; done
[ -x "$prefix/bin/orvids-media-player" ] || fail "launcher not executable"
head -1 "$prefix/bin/orvids-media-player" | grep -q '^#!/bin/sh' || fail "launcher is not sh"
desktop-file-validate "$prefix/share/applications/orvids-media-player.desktop" ||
    fail "installed desktop entry"
# The installed entry names the media formats table's file types.
grep '^MimeType=' "$prefix/share/applications/orvids-media-player.desktop" | grep -q 'audio/midi;' ||
    fail "installed desktop entry without the table's file types"
"$prefix/bin/orvids-media-player" --version | grep -q "Orvid's Media Player" || fail "--version"

# A private session bus and runtime folder.
mkfifo "$tmp/address"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$tmp/address" &
bus=$!
read -r -t 30 DBUS_SESSION_BUS_ADDRESS <"$tmp/address" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$tmp/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
name=org.mpris.MediaPlayer2.orvids_media_player

mpris() {
    gdbus call --session -d "$name" -o /org/mpris/MediaPlayer2 \
        -m org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player "$1"
}
has_name() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner "$name" | grep -q true
}
main_window() {
    xdotool search --onlyvisible --name "^Orvid's Media Player\$" | head -1
}
# How many processes run the installed program.
players() {
    local n=0 p
    for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/exe" 2>/dev/null)" = "$prefix/lib/orvids-media-player/orvids-media-player" ]; then
            n=$((n + 1))
        fi
    done
    echo "$n"
}
has_window() {
    [ -n "$(main_window)" ]
}
shaped() {
    xwininfo -id "$window" -shape | grep -q 'Window shape extents'
}
plays_tone() {
    mpris Metadata | grep -q "file://$tmp/music/tone.wav" && mpris PlaybackStatus | grep -q Playing
}

# The first player, through a link, from a folder of its own.
mkdir "$tmp/links" "$tmp/elsewhere" "$tmp/music"
ln -s "$prefix/bin/orvids-media-player" "$tmp/links/omp"
(cd "$tmp/elsewhere" && exec "$tmp/links/omp") >"$tmp/player.log" 2>&1 &
player=$!
wait_for has_name
wait_for has_window
window=$(main_window)
# The skin was found in the program folder: the window takes its outline.
wait_for shaped

# A second launch from another folder hands a relative file over and ends.
/usr/bin/python3 - "$tmp/music/tone.wav" <<'EOF'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(8000 * math.sin(i / 10))) for i in range(22050 * 3)))
EOF
(cd "$tmp/music" && "$prefix/bin/orvids-media-player" tone.wav) || fail "second launch ended with $?"
kill -0 "$player" || fail "the first player has gone"
wait_for plays_tone

# A bare second launch only raises the first, minimised or not.
viewable() { xwininfo -id "$window" | grep -q 'IsViewable'; }
hidden() { ! viewable; }
xdotool windowminimize "$window"
wait_for hidden
(cd / && "$prefix/bin/orvids-media-player") || fail "bare second launch ended with $?"
wait_for viewable
kill -0 "$player" || fail "the first player has gone"
[ "$(players)" = 1 ] ||
    fail "more than one player runs"

# Raise through MPRIS does the same.
xdotool windowminimize "$window"
wait_for hidden
gdbus call --session -d "$name" -o /org/mpris/MediaPlayer2 -m org.mpris.MediaPlayer2.Raise >/dev/null
wait_for viewable

# Quit through MPRIS; the socket goes with the player.
gdbus call --session -d "$name" -o /org/mpris/MediaPlayer2 -m org.mpris.MediaPlayer2.Quit >/dev/null
for _ in $(seq 1 600); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
kill -0 "$player" 2>/dev/null && fail "Quit did not end the player"
wait "$player" || fail "player ended with $?"
player=""
[ -e "$XDG_RUNTIME_DIR/orvids-media-player.socket" ] && fail "socket left behind"

# Uninstall removes every installed file and the player's own folders.
cmake -P "$build/omp_uninstall.cmake" >/dev/null
left=$(find "$prefix" -type f -o -type l)
[ -z "$left" ] || fail "left after uninstall: $left"
for d in lib/orvids-media-player share/doc/orvids-media-player include/orvids; do
    [ -e "$prefix/$d" ] && fail "left after uninstall: $d"
done
echo "PASS"
