#!/usr/bin/env bash
# The player on a desktop, seen with the desktop's own tools: installed into
# ~/.local (off PATH) it is offered for MP3s (gio mime), its manual renders
# and its shell completion loads; on a private session bus playerctl reads a
# tagged MP3's tags and cover (and a WMA's and an MKV's, held outside their
# tags) and sets the volume; AT-SPI sees its windows
# as frames named by their titles.
# OMP_LAUNCHER runs an installed player instead of the build's (the package).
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
fail() { echo "FAIL: $*" >&2; [ -f "$tmp/player.log" ] && cat "$tmp/player.log" >&2; exit 1; }

export HOME=$tmp/home XDG_CONFIG_HOME=$tmp/home/.config XDG_CACHE_HOME=$tmp/home/.cache
export XDG_DATA_HOME=$tmp/home/.local/share XDG_DATA_DIRS=/usr/share
mkdir -p "$XDG_CONFIG_HOME"

# ---- Installed into ~/.local, which is not on PATH.
prefix=$HOME/.local
DESTDIR= cmake --install "$build" --prefix "$prefix" >/dev/null
entry=$prefix/share/applications/orvids-media-player.desktop
grep -qx "Exec=$prefix/bin/orvids-media-player %f" "$entry" || fail "Exec: $(grep ^Exec "$entry")"
grep -qx "TryExec=$prefix/bin/orvids-media-player" "$entry" || fail "TryExec: $(grep ^TryExec "$entry")"
desktop-file-validate "$entry" || fail "installed entry does not validate"
offered=$(gio mime audio/mpeg)
grep -q 'orvids-media-player.desktop' <<<"$offered" ||
    fail "gio mime audio/mpeg does not offer the player: $offered"
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.orvids_media_player.metainfo.xml" \
    >/dev/null || fail "installed metainfo"
[ -z "$(find "$prefix/share" -name '*.dll' -o -name '*.so')" ] || fail "ELF files under share/"

# The manual renders, with its sections.
manual=$(MANWIDTH=80 man -l "$prefix/share/man/man1/orvids-media-player.1.gz" 2>"$tmp/man.err")
[ ! -s "$tmp/man.err" ] || fail "man: $(cat "$tmp/man.err")"
for section in NAME SYNOPSIS OPTIONS ENVIRONMENT FILES; do
    grep -q "^$section" <<<"$manual" || fail "manual has no $section"
done
grep -q -- '--version' <<<"$manual" || fail "manual lacks --version"

# Completion: bash offers the options and media files, zsh's function loads.
mkdir -p "$tmp/music/album"
touch "$tmp/music/a.mp3" "$tmp/music/b.txt" "$tmp/music/C.MID" "$tmp/music/d.flac" "$tmp/music/E.MKV"
completed=$(cd "$tmp/music" && bash -c '
    . "$1"
    COMP_WORDS=(orvids-media-player --v); COMP_CWORD=1; _orvids_media_player; echo "${COMPREPLY[*]}"
    COMP_WORDS=(orvids-media-player ""); COMP_CWORD=1; _orvids_media_player; echo "${COMPREPLY[*]}"
' _ "$prefix/share/bash-completion/completions/orvids-media-player")
[ "$(sed -n 1p <<<"$completed")" = "--version" ] || fail "bash completion of --v: $completed"
for f in a.mp3 C.MID d.flac E.MKV album; do
    grep -qw "$f" <<<"$(sed -n 2p <<<"$completed")" || fail "bash completion lacks $f: $completed"
done
grep -qw b.txt <<<"$(sed -n 2p <<<"$completed")" && fail "bash completion offers b.txt"
zsh -f -c "fpath=($prefix/share/zsh/vendor-completions \$fpath); autoload -Uz compinit; compinit -u -D;
    autoload -Uz _orvids-media-player; (( \${+functions[_orvids-media-player]} ))" ||
    fail "zsh completion does not load"
help=$("$prefix/bin/orvids-media-player" --help)
[[ $help == "Usage: orvids-media-player [options] [FILE]"* ]] || fail "--help: $help"
launcher=${OMP_LAUNCHER:-$prefix/bin/orvids-media-player}

# ---- On a private session bus, with AT-SPI.
mkfifo "$tmp/address"
dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$tmp/address" &
bus=$!
read -r -t 30 DBUS_SESSION_BUS_ADDRESS <"$tmp/address" || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR=$tmp/run
mkdir -m 700 "$XDG_RUNTIME_DIR"

ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=48x48:duration=1 -frames:v 1 "$tmp/cover.png"
ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=20 -i "$tmp/cover.png" -map 0 -map 1 \
    -c:v copy -c:a libmp3lame -id3v2_version 3 -metadata title="Night Song" \
    -metadata artist="The Band" -metadata album="First Album" "$tmp/music/song.mp3"

# The accessibility bus, started and switched on as a desktop with a screen
# reader does before the player starts.
gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.a11y.Bus.GetAddress >/dev/null ||
    fail "no accessibility bus"
gdbus call --session -d org.a11y.Bus -o /org/a11y/bus -m org.freedesktop.DBus.Properties.Set \
    org.a11y.Status IsEnabled '<true>' >/dev/null || fail "accessibility cannot be switched on"

ctl() { playerctl -p orvids_media_player "$@" 2>/dev/null; }
playing() { [ "$(ctl status)" = Playing ]; }
QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$launcher" "$tmp/music/song.mp3" \
    >"$tmp/player.log" 2>&1 &
player=$!
wait_for 60 playing || fail "the MP3 does not play"

[ "$(ctl metadata xesam:title)" = "Night Song" ] || fail "title: $(ctl metadata)"
[ "$(ctl metadata xesam:artist)" = "The Band" ] || fail "artist: $(ctl metadata)"
[ "$(ctl metadata xesam:album)" = "First Album" ] || fail "album: $(ctl metadata)"
[ "$(ctl metadata --format '{{artist}} - {{title}}')" = "The Band - Night Song" ] ||
    fail "panel line: $(ctl metadata --format '{{artist}} - {{title}}')"
art=$(ctl metadata mpris:artUrl)
case $art in file://"$XDG_CACHE_HOME"/orvids-media-player/*) ;; *) fail "artUrl: $art" ;; esac
cover=$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.urlparse(sys.argv[1]).path)' "$art")
cmp -s "$cover" "$tmp/cover.png" || fail "the cover file is not the embedded picture"

# Covers held outside the tags, as ffmpeg writes them: a WMA's one-frame
# picture stream, a Matroska attachment and an MKV's one-frame track.
ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=20 -i "$tmp/cover.png" -map 0 -map 1 \
    -c:v copy -disposition:v attached_pic -c:a wmav2 -metadata title="Stream Song" \
    "$tmp/music/stream.wma"
ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=20 -c:a flac -attach "$tmp/cover.png" \
    -metadata:s:t mimetype=image/png -metadata title="Attached Song" "$tmp/music/attached.mkv"
ffmpeg -nostdin -loglevel error -f lavfi -i sine=duration=20 -i "$tmp/cover.png" -map 0 -map 1 \
    -c:v copy -disposition:v attached_pic -c:a flac -metadata title="Track Song" \
    "$tmp/music/track.mkv"
titled() { [ "$(ctl metadata xesam:title)" = "$1" ]; }
for held in "stream.wma:Stream Song" "attached.mkv:Attached Song" "track.mkv:Track Song"; do
    name=${held%%:*} title=${held#*:}
    ctl open "file://$tmp/music/$name" || fail "$name does not open"
    wait_for 30 titled "$title" || fail "$name: $(ctl metadata)"
    art=$(ctl metadata mpris:artUrl)
    case $art in file://"$XDG_CACHE_HOME"/orvids-media-player/*) ;; *) fail "$name artUrl: $art" ;; esac
    cover=$(/usr/bin/python3 -c 'import sys, urllib.parse; print(urllib.parse.urlparse(sys.argv[1]).path)' "$art")
    cmp -s "$cover" "$tmp/cover.png" || fail "$name: the cover file is not the picture it holds"
done

ctl volume 0.5
wait_for 10 test "$(ctl volume)" = 0.500000 || fail "volume reads $(ctl volume)"

# Assistive technology sees the windows as frames named by their titles.
read_roles() {
    roles=$(timeout 30 /usr/bin/python3 - <<'PY' 2>/dev/null || true
import pyatspi
for app in pyatspi.Registry.getDesktop(0):
    if app is None or app.name != "orvids-media-player":
        continue
    for window in app:
        print("%s|%s" % (window.getRoleName(), window.name))
PY
)
    grep -qx "frame|Orvid's Media Player" <<<"$roles"
}
wait_for 60 read_roles || fail "AT-SPI roles: ${roles:-none}"
grep -q '^filler|' <<<"$roles" && fail "a window is a filler: $roles"

# Quit: the cover goes with the player.
gdbus call --session -d org.mpris.MediaPlayer2.orvids_media_player -o /org/mpris/MediaPlayer2 \
    -m org.mpris.MediaPlayer2.Quit >/dev/null
wait_for 30 bash -c "! kill -0 $player 2>/dev/null" || fail "Quit did not end the player"
player=""
[ ! -e "$cover" ] || fail "the cover was left in the cache"
echo PASS
