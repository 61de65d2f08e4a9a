#!/usr/bin/env bash
# A made-up audio extension added to the formats table's source alone
# reaches the file list's mask, the open dialog's filter (All Supported
# Files and Sound Files), the MPRIS media types, and the desktop entry,
# the shell completion and the package's description the build writes.
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
out=$OMP_BINARY_DIR/tests/formats_row
cmake -S "$OMP_SOURCE_DIR/tests/formats_row" -B "$out" -G Ninja -DOMP_SOURCE_DIR="$OMP_SOURCE_DIR" \
    >/dev/null || fail "configure"
cmake --build "$out" >/dev/null || fail "build"

probe=$("$out/probe")
mask=$(sed -n 's/^mask //p' <<<"$probe")
filter=$(sed -n 's/^filter //p' <<<"$probe")
mpris=$(sed -n 's/^mpris //p' <<<"$probe")
[[ $mask == *'*.flv;*.xyz;' ]] || fail "mask: $mask"
all=$(awk -F'|' '{print $2}' <<<"$filter")
sound=$(awk -F'|' '{print $4}' <<<"$filter")
video=$(awk -F'|' '{print $6}' <<<"$filter")
[[ $all == *'*.xyz;'* ]] || fail "All Supported Files: $all"
[[ $sound == *'*.xyz;'* ]] || fail "Sound Files: $sound"
[[ $video != *'*.xyz;'* ]] || fail "Video Files: $video"
[[ ";$mpris;" == *';audio/x-made-up;'* ]] || fail "MPRIS: $mpris"
entry=$(grep '^MimeType=' "$out/desktop/orvids-media-player.desktop")
[[ $entry == *';audio/x-made-up;'*'x-content/audio-cdda;' ]] || fail "desktop entry: $entry"
desktop-file-validate "$out/desktop/orvids-media-player.desktop" || fail "desktop entry not valid"
grep -q '|flv|xyz|MP3|' "$out/desktop/orvids-media-player.bash" ||
    fail "bash completion: $(grep compgen "$out/desktop/orvids-media-player.bash")"
grep -q '|flv|xyz)' "$out/desktop/_orvids-media-player" ||
    fail "zsh completion: $(grep _files "$out/desktop/_orvids-media-player")"
bash -n "$out/desktop/orvids-media-player.bash" || fail "bash completion does not parse"
tr '\n' ' ' <"$out/desktop/package-description.txt" | grep -q 'OGV, FLV and Made-up XYZ files' ||
    fail "package description: $(cat "$out/desktop/package-description.txt")"
zsh -n "$out/desktop/_orvids-media-player" || fail "zsh completion does not parse"
# The player's own build has no such format.
! grep -q 'x-made-up' "$OMP_BINARY_DIR/desktop/orvids-media-player.desktop" ||
    fail "the player's own entry has the made-up type"
! grep -q 'xyz' "$OMP_BINARY_DIR/desktop/orvids-media-player.bash" ||
    fail "the player's own completion has the made-up extension"
! grep -q 'XYZ' "$OMP_BINARY_DIR/desktop/package-description.txt" ||
    fail "the player's own package description has the made-up format"
echo "ok"
